#ifndef ORVANE_PYXBRICKGRIDKEY_H
#define ORVANE_PYXBRICKGRIDKEY_H

/* Orvane: volume rendering for Coin. */

#include <Inventor/SbVec3f.h>
#include <Inventor/SbVec3s.h>
#include <DarezoZid/Basic.h>

struct PyxVolumeFrame;

// What the textures of a brick grid were built for: the volume's grid
// (dimensions, voxel size, page size) and the lighting. The one rule by
// which the techniques on a grid (the cube handler's slices, the ray
// caster) keep it or lay out a new one.
struct PyxBrickGridKey {
  SbVec3s dimensions = SbVec3s(0, 0, 0);
  unsigned int bytespervoxel = 0;
  SbVec3s pagesize = SbVec3s(0, 0, 0);
  SbBool lighting = FALSE;
  SbVec3f lightdirection = SbVec3f(0, 0, 0);
  float lightintensity = 0.0f;

  static PyxBrickGridKey of(const PyxVolumeFrame & frame);
  // Whether a grid built for this key still serves frame: the same grid,
  // lighting on or off alike, and for RGBA textures, which carry the
  // light in their texels, the same light (palette textures take it at
  // draw time). A volume edited in place, or another of the same grid,
  // keeps the grid, which rebuilds the bricks whose voxels changed.
  SbBool serves(const PyxVolumeFrame & frame) const;
};

#endif /* !ORVANE_PYXBRICKGRIDKEY_H */
