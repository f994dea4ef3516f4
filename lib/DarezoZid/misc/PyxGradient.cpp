/*!
  \class PyxGradient PyxGradient.h DarezoZid/misc/PyxGradient.h
  \brief Abstract source of per-voxel gradients over an 8-bit voxel box.

  The 3D texel conversion lights RGBA texels with the normalised
  gradient, and stores the range-compressed gradient beside palette
  indices for the lighting fragment program, which expands it again
  with x * 2 - 1.
*/

#include "DarezoZid/misc/PyxGradient.h"

PyxGradient::PyxGradient(const uint8_t * voxels, const SbVec3s & size,
                         SbBool flipped)
  : voxels(voxels), size(size), flipped(flipped)
{
}

PyxGradient::~PyxGradient()
{
}

/*!
  Returns the gradient at (x, y, z) mapped so that -1 gives 0, 0 gives
  127.5 and 1 gives 255; the caller truncates to bytes.
*/
SbVec3f
PyxGradient::getGradientRangeCompressed(int x, int y, int z) const
{
  const SbVec3f g = this->getGradient(x, y, z);
  return SbVec3f((g[0] * 255.0f + 255.0f) / 2.0f,
                 (g[1] * 255.0f + 255.0f) / 2.0f,
                 (g[2] * 255.0f + 255.0f) / 2.0f);
}
