#ifndef ORVANE_PYXRAYCASTPART_H
#define ORVANE_PYXRAYCASTPART_H

/* Orvane: volume rendering for Coin. */

#include <vector>

#include <Inventor/SbBox.h>
#include <Inventor/SbVec3s.h>
#include <DarezoZid/Basic.h>

class SoVolumeRayCast;

// What an SoVolumeRayCast drawing one part of a larger volume needs, so
// that the parts' pictures composite to the whole's: the samples are
// taken only in the part's own box (its voxels beyond that are there for
// the filtering at its faces), the sum is scaled by the whole volume's
// diagonal, and a projection is left unclassified, its value in red with
// alpha 1 where a ray sampled, so that the parts' values can be combined
// first; the table that would have classified it is handed back.
struct PyxRayCastPart {
  SbBool active = FALSE;
  // The part's own box in the caster's cube space (one unit per voxel of
  // the data node, centred on it): half-open.
  SbBox3f samples;
  // The whole volume's dimensions, for the sum's scale.
  SbVec3s whole = SbVec3s(0, 0, 0);
  SbBool rawprojection = FALSE;
  // Out: the premultiplied RGBA table (256 entries) that classifies a
  // projection, as of the last frame.
  std::vector<float> table;

  // The node's part settings, kept by the node (never NULL).
  static PyxRayCastPart * of(SoVolumeRayCast * node);
};

#endif /* !ORVANE_PYXRAYCASTPART_H */
