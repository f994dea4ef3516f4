/*
 * Orders box indices from nearest to farthest by recursive splitting. Each step looks for a plane
 * that no box straddles and emits the viewer's side before the other; a set without such a plane
 * is sorted by centre distance.
 */
#include "DarezoZid/mpi/PyxVisibilityOrder.h"

#include <algorithm>

namespace {

// A plane along `axis` at `at` with every box of `set` on one side.
bool
separating(const std::vector<SbBox3f> & boxes, const std::vector<int> & set, int axis,
           float at)
{
  bool below = false, above = false;
  for (int index : set) {
    const SbBox3f & box = boxes[size_t(index)];
    // Touching the plane is allowed: boxes spanning 0 to 1 and 1 to 2 are separated at 1.
    if (box.getMax()[axis] <= at) below = true;
    else if (box.getMin()[axis] >= at) above = true;
    else return false;
  }
  // Both sides must hold a box, so each recursion gets a smaller set and ends.
  return below && above;
}

void
order(const std::vector<SbBox3f> & boxes, std::vector<int> set, const SbVec3f & viewer,
      std::vector<int> & out)
{
  if (set.size() <= 1) {
    out.insert(out.end(), set.begin(), set.end());
    return;
  }
  for (int axis = 0; axis < 3; axis++) {
    for (int index : set) {
      // Upper faces suffice as candidates: any separating plane can be moved down to the highest
      // upper face below it.
      const float at = boxes[size_t(index)].getMax()[axis];
      if (!separating(boxes, set, axis, at)) continue;
      std::vector<int> below, above;
      for (int other : set) {
        (boxes[size_t(other)].getMax()[axis] <= at ? below : above).push_back(other);
      }
      const bool viewerbelow = viewer[axis] < at;
      order(boxes, viewerbelow ? below : above, viewer, out);
      order(boxes, viewerbelow ? above : below, viewer, out);
      return;
    }
  }
  // Boxes at equal distance keep their index order.
  std::stable_sort(set.begin(), set.end(), [&](int a, int b) {
    return (boxes[size_t(a)].getCenter() - viewer).sqrLength() <
      (boxes[size_t(b)].getCenter() - viewer).sqrLength();
  });
  out.insert(out.end(), set.begin(), set.end());
}

} // namespace

std::vector<int>
PyxVisibilityOrder::nearestFirst(const std::vector<SbBox3f> & boxes, const SbVec3f & viewer)
{
  std::vector<int> set(boxes.size());
  for (size_t i = 0; i < boxes.size(); i++) set[i] = int(i);
  std::vector<int> out;
  order(boxes, set, viewer, out);
  return out;
}
