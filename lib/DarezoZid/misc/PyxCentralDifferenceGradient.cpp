/*!
  \class PyxCentralDifferenceGradient PyxCentralDifferenceGradient.h DarezoZid/misc/PyxCentralDifferenceGradient.h
  \brief Voxel gradients by central differences.

  The difference along each axis is taken between the voxel before and
  the voxel after; at the box's faces the voxel on the face stands in
  for the missing neighbour.
*/

#include "DarezoZid/misc/PyxCentralDifferenceGradient.h"

PyxCentralDifferenceGradient::PyxCentralDifferenceGradient(const uint8_t * voxels,
                                                           const SbVec3s & size,
                                                           SbBool flipped)
  : inherited(voxels, size, flipped)
{
}

PyxCentralDifferenceGradient::~PyxCentralDifferenceGradient()
{
}

// Doc in superclass.
SbVec3f
PyxCentralDifferenceGradient::getGradient(int x, int y, int z) const
{
  return this->centralDifference(x, y, z);
}
