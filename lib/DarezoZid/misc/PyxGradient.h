#ifndef ORVANE_PYXGRADIENT_H
#define ORVANE_PYXGRADIENT_H

/* Orvane: volume rendering for Coin. */

#include <Inventor/SbVec3f.h>
#include <Inventor/SbVec3s.h>
#include <Inventor/system/inttypes.h>
#include <DarezoZid/Basic.h>

// The source of a surface normal per voxel of an 8-bit voxel box (x
// fastest, then y, then z), for lighting volume textures. The box is not
// owned and must outlive the gradient.
class PyxGradient {
public:
  PyxGradient(const uint8_t * voxels, const SbVec3s & size, SbBool flipped);
  virtual ~PyxGradient();

  virtual SbVec3f getGradient(int x, int y, int z) const = 0;

  // The gradient mapped from [-1, 1] to [0, 255] per component.
  SbVec3f getGradientRangeCompressed(int x, int y, int z) const;

  // The voxel at a position that may lie one step outside the box: -1
  // reads 0 and the extent reads extent - 1. With flipped set, y counts
  // from the last row.
  uint8_t getVoxel(int x, int y, int z) const {
    const int sx = this->size[0], sy = this->size[1], sz = this->size[2];
    if (x < 0) x++;
    if (x >= sx) x--;
    if (y < 0) y++;
    if (y >= sy) y--;
    if (z < 0) z++;
    if (z >= sz) z--;
    const int row = this->flipped ? (sy - 1 - y) : y;
    return this->voxels[x + z * sx * sy + row * sx];
  }

protected:
  const uint8_t * voxels;
  SbVec3s size;
  SbBool flipped;

private:
  PyxGradient(const PyxGradient &);
  PyxGradient & operator=(const PyxGradient &);
};

#endif /* !ORVANE_PYXGRADIENT_H */
