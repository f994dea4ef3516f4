/*
 * Stands in for a data node: it holds the description of one volume and sets it in the voxel-block
 * element whenever an action traverses it. volume() stores the description, and the four traversal
 * methods all go through doAction(). Nodes traversed later under the same state then find the
 * volume there, so the probe has to precede them in the scene.
 */
#include "VoxelBlockProbe.h"

#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/actions/SoPickAction.h>

#include <DarezoZid/elements/PyxVoxelBlockElement.h>

namespace orvane_test {

SO_NODE_SOURCE(VoxelBlockProbe);

void
VoxelBlockProbe::initClass(void)
{
  // The constructor calls this for each new node, so repeated calls must leave the registered type
  // alone.
  if (VoxelBlockProbe::classTypeId != SoType::badType()) return;
  SO_NODE_INIT_CLASS(VoxelBlockProbe, SoNode, "Node");
  SO_ENABLE(SoGLRenderAction, PyxVoxelBlockElement);
  SO_ENABLE(SoCallbackAction, PyxVoxelBlockElement);
  SO_ENABLE(SoGetBoundingBoxAction, PyxVoxelBlockElement);
  SO_ENABLE(SoPickAction, PyxVoxelBlockElement);
}

VoxelBlockProbe::VoxelBlockProbe(void)
  : bytesprvoxel(1), dims(0, 0, 0), voxels(NULL)
{
  VoxelBlockProbe::initClass();
  SO_NODE_CONSTRUCTOR(VoxelBlockProbe);
}

VoxelBlockProbe::~VoxelBlockProbe()
{
}

void
VoxelBlockProbe::volume(unsigned int bpv, const SbVec3s & d, const void * v, const SbBox3f & b)
{
  this->bytesprvoxel = bpv;
  this->dims = d;
  // Keeps the pointer without copying: the caller's buffer must outlive later traversals, and must
  // not be reallocated without another call to volume().
  this->voxels = v;
  this->box = b;
  this->touch();
}

void
VoxelBlockProbe::doAction(SoAction * action)
{
  PyxVoxelBlockElement::set(action->getState(), this, this->bytesprvoxel, this->dims,
                            static_cast<const uint8_t *>(this->voxels), this->box);
}

void VoxelBlockProbe::GLRender(SoGLRenderAction * action) { this->doAction(action); }
void VoxelBlockProbe::callback(SoCallbackAction * action) { this->doAction(action); }
void VoxelBlockProbe::getBoundingBox(SoGetBoundingBoxAction * action) { this->doAction(action); }
void VoxelBlockProbe::pick(SoPickAction * action) { this->doAction(action); }

} // namespace orvane_test
