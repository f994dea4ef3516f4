#include "DarezoZid/misc/PyxPatientPlacement.h"

#include <Inventor/nodes/SoMatrixTransform.h>

PyxPatientPlacement::PyxPatientPlacement(void)
  : matrix(SbMatrix::identity()), inverse(SbMatrix::identity()), patient(false), moves(false)
{
}

PyxPatientPlacement::PyxPatientPlacement(const SbMatrix & voxeltopatient,
                                         const SbVec3s & dimensions, const SbBox3f & box,
                                         bool oriented)
  : patient(oriented), moves(true)
{
  // Box point p to voxel index: (p - min) / h - 1/2 along each axis.
  SbMatrix boxtoindex = SbMatrix::identity();
  const SbVec3f size = box.getMax() - box.getMin();
  for (int axis = 0; axis < 3; axis++) {
    const float voxel = size[axis] / float(dimensions[axis]);
    boxtoindex[axis][axis] = 1.0f / voxel;
    boxtoindex[3][axis] = -box.getMin()[axis] / voxel - 0.5f;
  }
  // Row vectors: the box's matrix applies first.
  this->matrix = boxtoindex;
  this->matrix.multRight(voxeltopatient);
  this->inverse = this->matrix.inverse();
}

SbVec3f
PyxPatientPlacement::directionToBox(const SbVec3f & world) const
{
  SbVec3f direction;
  this->inverse.multDirMatrix(world, direction);
  return direction;
}

SbVec3f
PyxPatientPlacement::normalToWorld(const SbVec3f & boxnormal) const
{
  // Normals go through the inverse's transpose: for row vectors, the
  // inverse's linear part applied to the normal as a column.
  SbVec3f normal(0.0f, 0.0f, 0.0f);
  for (int row = 0; row < 3; row++) {
    for (int column = 0; column < 3; column++) normal[row] += this->inverse[row][column] * boxnormal[column];
  }
  normal.normalize();
  return normal;
}

SbBox3f
PyxPatientPlacement::worldBox(const SbBox3f & box) const
{
  SbBox3f world = box;
  if (!box.isEmpty()) world.transform(this->matrix);
  return world;
}

SoMatrixTransform *
PyxPatientPlacement::makeNode(void) const
{
  SoMatrixTransform * node = new SoMatrixTransform;
  node->matrix = this->matrix;
  return node;
}
