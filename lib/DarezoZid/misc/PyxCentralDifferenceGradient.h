#ifndef ORVANE_PYXCENTRALDIFFERENCEGRADIENT_H
#define ORVANE_PYXCENTRALDIFFERENCEGRADIENT_H

/* Orvane: volume rendering for Coin. */

#include <cmath>

#include "DarezoZid/misc/PyxGradient.h"

// Gradients by central differences, pointing from high towards low voxel
// values, normalised unless zero.
class PyxCentralDifferenceGradient : public PyxGradient {
  typedef PyxGradient inherited;

public:
  PyxCentralDifferenceGradient(const uint8_t * voxels, const SbVec3s & size,
                               SbBool flipped);
  virtual ~PyxCentralDifferenceGradient();

  virtual SbVec3f getGradient(int x, int y, int z) const;

  // The same as getGradient(), for conversion loops that must not pay a
  // virtual call per voxel.
  SbVec3f centralDifference(int x, int y, int z) const {
    return normalised(int(this->getVoxel(x - 1, y, z)) - int(this->getVoxel(x + 1, y, z)),
                      int(this->getVoxel(x, y - 1, z)) - int(this->getVoxel(x, y + 1, z)),
                      int(this->getVoxel(x, y, z - 1)) - int(this->getVoxel(x, y, z + 1)));
  }

  // The differences (low neighbour minus high neighbour) as a gradient:
  // normalised unless zero.
  static SbVec3f normalised(int dx, int dy, int dz) {
    float g[3] = { float(dx), float(dy), float(dz) };
    const float len2 = g[0] * g[0] + g[1] * g[1] + g[2] * g[2];
    if (len2 > 0.0f) {
      const float inv = 1.0f / std::sqrt(len2);
      g[0] *= inv; g[1] *= inv; g[2] *= inv;
    }
    return SbVec3f(g[0], g[1], g[2]);
  }
};

#endif /* !ORVANE_PYXCENTRALDIFFERENCEGRADIENT_H */
