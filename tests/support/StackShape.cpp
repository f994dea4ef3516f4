/*
 * Draws the current volume as slices through a page handler that the shape creates once and owns.
 * Each frame takes the global render lock, enters voxel space, scales it to a unit cube, then
 * gathers the frame from that state and renders it before the state is popped.
 */
#include "StackShape.h"

#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/elements/SoModelMatrixElement.h>
#include <Inventor/SbMatrix.h>
#include <Inventor/system/gl.h>

#include <DarezoZid/elements/PyxVoxelBlockElement.h>

#include "DarezoZid/elements/PyxGLInterpolationElement.h"
#include "DarezoZid/misc/PyxGlobalRenderLock.h"
#include "DarezoZid/misc/PyxUtil.h"
#include "DarezoZid/render/common/PyxVolumeFrame.h"

#include "VoxelSpace.h"

namespace orvane_test {

SO_NODE_SOURCE(StackShape);

void
StackShape::initClass(void)
{
  if (StackShape::classTypeId != SoType::badType()) return;
  SO_NODE_INIT_CLASS(StackShape, SoShape, "SoShape");
}

StackShape::StackShape(void)
  : alphause(0), numslices(1), composition(PyxPageHandler::ALPHA_BLENDING),
    abortfunc(NULL), abortdata(NULL), handler(NULL)
{
  // The type must be registered before the constructor macro uses it; the check in initClass makes
  // repeated calls harmless.
  StackShape::initClass();
  SO_NODE_CONSTRUCTOR(StackShape);
}

StackShape::~StackShape()
{
  delete this->handler;
}

void
StackShape::GLRender(SoGLRenderAction * action)
{
  PyxGlobalRenderLock lock;
  SoState * state = action->getState();
  const PyxVoxelBlockElement * vbelem = pushVoxelSpace(state, this);
  if (!vbelem) return;
  const SbVec3s & dims = vbelem->getVoxelCubeDimensions();
  SbMatrix unitcube;
  // For dimensions 6 x 5 x 4 the cube corner (0.5, 0.5, 0.5) lands at (3, 2.5, 2) in voxel space.
  unitcube.setScale(SbVec3f(float(dims[0]), float(dims[1]), float(dims[2])));
  SoModelMatrixElement::mult(state, this, unitcube);
  PyxGLInterpolationElement::set(state, GL_NEAREST);

  if (!this->handler) this->handler = new PyxPageHandler(action);
  const PyxVolumeFrame frame = PyxVolumeFrame::gather(action, this->alphause, this->composition,
                                                      this->abortfunc, this->abortdata);
  this->handler->render(action, frame, this->numslices);
  state->pop();
}

void
StackShape::computeBBox(SoAction * action, SbBox3f & box, SbVec3f & center)
{
  volumeBoundingBox(action, box, center);
}

// SoShape requires this override; being empty, it gives no triangles to actions that ask for
// primitives.
void
StackShape::generatePrimitives(SoAction * action)
{
}

} // namespace orvane_test
