/*
 * Draws the current volume through a cube handler that lives as long as the shape. Each frame
 * pushes the traversal state, sets interpolation and lighting on it, gathers a frame description
 * from it and hands that to the handler, then pops the state.
 */
#include "CubeShape.h"

#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/elements/SoModelMatrixElement.h>
#include <Inventor/SbMatrix.h>
#include <Inventor/system/gl.h>

#include <DarezoZid/elements/PyxVoxelBlockElement.h>

#include "DarezoZid/elements/PyxGLInterpolationElement.h"
#include "DarezoZid/elements/PyxLightingElement.h"
#include "DarezoZid/misc/PyxGlobalRenderLock.h"
#include "DarezoZid/misc/PyxUtil.h"
#include "DarezoZid/render/common/PyxVolumeFrame.h"

#include "VoxelSpace.h"

namespace orvane_test {

SO_NODE_SOURCE(CubeShape);

void
CubeShape::initClass(void)
{
  // The constructor calls this for every instance, but the type may be registered only once.
  if (CubeShape::classTypeId != SoType::badType()) return;
  SO_NODE_INIT_CLASS(CubeShape, SoShape, "SoShape");
}

CubeShape::CubeShape(void)
  : numslices(8), composition(PyxCubeHandler::ALPHA_BLENDING), interpolation(GL_NEAREST),
    lighting(FALSE), lightdirection(-1, 0, 0), lightintensity(1.0f), abortfunc(NULL),
    abortdata(NULL), oblique(FALSE), obliqueplane(SbVec3f(0, 0, 1), 0.0f), handler(NULL)
{
  // Must precede SO_NODE_CONSTRUCTOR, which needs a registered type.
  CubeShape::initClass();
  SO_NODE_CONSTRUCTOR(CubeShape);
}

CubeShape::~CubeShape()
{
  // Still NULL if no frame was drawn, which delete accepts.
  delete this->handler;
}

void
CubeShape::GLRender(SoGLRenderAction * action)
{
  PyxGlobalRenderLock lock;
  SoState * state = action->getState();
  // On failure this returns without the pop below, which pairs only with a successful push.
  if (!pushVoxelSpace(state, this)) return;
  PyxGLInterpolationElement::set(state, this->interpolation);
  SbVec3f direction = this->lightdirection;
  // Normalizes a copy, leaving the public setting as given.
  direction.normalize();
  PyxLightingElement::set(state, this->lighting, direction, this->lightintensity);

  if (!this->handler) this->handler = new PyxCubeHandler;
  const PyxVolumeFrame frame = PyxVolumeFrame::gather(action, 0, this->composition,
                                                      this->abortfunc, this->abortdata);
  if (this->oblique) {
    this->handler->renderObliqueSlice(action, frame, this->obliqueplane);
  }
  else {
    this->handler->render(action, frame, this->numslices);
  }
  state->pop();
}

void
CubeShape::computeBBox(SoAction * action, SbBox3f & box, SbVec3f & center)
{
  volumeBoundingBox(action, box, center);
}

// Empty, so actions that work on primitives get none from this shape.
void
CubeShape::generatePrimitives(SoAction * action)
{
}

} // namespace orvane_test
