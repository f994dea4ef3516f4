#ifndef ORVANE_TEST_VOXELSPACE_H
#define ORVANE_TEST_VOXELSPACE_H

// What the test shapes driving a renderer directly share: entering the
// current volume's voxel space, and the volume's box as their own.

#include <Inventor/SbBox3f.h>
#include <Inventor/SbMatrix.h>
#include <Inventor/actions/SoAction.h>
#include <Inventor/elements/SoModelMatrixElement.h>
#include <Inventor/misc/SoState.h>

#include <DarezoZid/elements/PyxVoxelBlockElement.h>

#include "DarezoZid/misc/PyxUtil.h"

namespace orvane_test {

// Pushes the state and multiplies in the voxel-to-object transform of
// the current volume, returning its element; without a valid volume
// returns NULL and pushes nothing.
inline const PyxVoxelBlockElement *
pushVoxelSpace(SoState * state, SoNode * node)
{
  const PyxVoxelBlockElement * vbelem = PyxVoxelBlockElement::getInstance(state);
  if (!vbelem || !vbelem->isValidVolume()) return NULL;
  state->push();
  SbMatrix voxeltoobject;
  PyxUtil::voxelToObjectTransform(vbelem, voxeltoobject);
  SoModelMatrixElement::mult(state, node, voxeltoobject);
  return vbelem;
}

// The current volume's box, left out when it is empty.
inline void
volumeBoundingBox(SoAction * action, SbBox3f & box, SbVec3f & center)
{
  const PyxVoxelBlockElement * vbelem = PyxVoxelBlockElement::getInstance(action->getState());
  if (!vbelem || vbelem->getUnitDimensionsBox().isEmpty()) return;
  box.extendBy(vbelem->getUnitDimensionsBox());
  center = vbelem->getUnitDimensionsBox().getCenter();
}

} // namespace orvane_test

#endif // !ORVANE_TEST_VOXELSPACE_H
