#ifndef ORVANE_PYXVISIBILITYORDER_H
#define ORVANE_PYXVISIBILITYORDER_H

/* Orvane: volume rendering for Coin. */

#include <vector>

#include <Inventor/SbBox.h>
#include <Inventor/SbVec3f.h>

// The order, nearest first, in which disjoint boxes that tile a volume
// are seen: found by splitting them by an axis-aligned plane that no box
// straddles (a k-d split always has one), the side of the viewer first;
// boxes that no such plane separates are taken by the distance of their
// centres. `viewer` is the eye, or for a parallel view a point far back
// along the view direction's opposite.
namespace PyxVisibilityOrder {

std::vector<int> nearestFirst(const std::vector<SbBox3f> & boxes, const SbVec3f & viewer);

} // namespace PyxVisibilityOrder

#endif /* !ORVANE_PYXVISIBILITYORDER_H */
