/*!
  \class PyxCubeHandler PyxCubeHandler.h DarezoZid/render/3D/PyxCubeHandler.h
  \brief Draws a volume through a 3D texture cube, with its GL state.

  The handler keeps its cube across frames. It builds a new one when the
  volume's dimensions, voxel size or page size change, when lighting is
  turned on or off, and, for RGBA textures, which carry the lighting in
  their texels, when the light changes; palette textures get the light
  as a program parameter at draw time and are kept. A volume edited in
  place (a new node id, the same grid) keeps the cube, which rebuilds
  the tiles whose voxels changed. A new colour table is handed to the
  cube, which decides which tiles to build again. The volume-textured
  geometry sets take their cube from a handler too (keepCube()), so
  every node that draws through a cube follows this one rule, which is
  PyxBrickGridKey's: the ray caster keeps its grid by it too.

  Culling is turned off around the drawing, as on the 2D path: the
  slices face the viewer with either winding, and a solid shape hint
  earlier in the scene must not take the volume away.
*/

#include "DarezoZid/render/3D/PyxCubeHandler.h"

#include <cassert>

#include <GL/gl.h>
#include <GL/glext.h>

#include <Inventor/SbPlane.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/elements/SoGLLazyElement.h>
#include <Inventor/misc/SoState.h>

#include <DarezoZid/elements/PyxVoxelBlockElement.h>

#include "DarezoZid/misc/PyxGLErrors.h"
#include "DarezoZid/render/3D/Pyx3DTexCube.h"
#include "DarezoZid/render/common/PyxCompositionBlending.h"
#include "DarezoZid/render/common/PyxVolumeFrame.h"

namespace {

SbBool warned_no_blend_equation = FALSE;
SbBool warned_pending_gl_errors = FALSE;

} // namespace

PyxCubeHandler::PyxCubeHandler(void)
  : volumecube(NULL), clut(NULL)
{
}

PyxCubeHandler::~PyxCubeHandler()
{
  delete this->volumecube;
}

void
PyxCubeHandler::replaceCube(SoGLRenderAction * action, const PyxVolumeFrame & frame)
{
  delete this->volumecube;
  this->clut = NULL;
  this->built = PyxBrickGridKey::of(frame);
  this->volumecube = new Pyx3DTexCube(action);
}

/*!
  The cube for \a frame: a new one where the cube's no longer serves it
  (PyxBrickGridKey::serves()). The frame's table is handed to the cube
  when it is another.
*/
Pyx3DTexCube *
PyxCubeHandler::keepCube(SoGLRenderAction * action, const PyxVolumeFrame & frame)
{
  if (!frame.clut) return NULL; // no transfer function: nothing to colour with
  if (!this->volumecube || !this->built.serves(frame)) this->replaceCube(action, frame);
  if (frame.clut != this->clut) this->setPalette(frame.clut);
  return this->volumecube;
}

/*!
  Draws \a numslices view-aligned slices through the frame's volume
  with its composition.
*/
void
PyxCubeHandler::render(SoGLRenderAction * action, const PyxVolumeFrame & frame,
                       unsigned int numslices)
{
  Pyx3DTexCube * cube = this->keepCube(action, frame);
  if (!cube) return;

  this->beginDrawing(action);
  PyxGLErrors::drain("PyxCubeHandler::render", warned_pending_gl_errors);

  PyxCompositionBlending::composite(frame, "PyxCubeHandler::render", warned_no_blend_equation,
                                    [&](SbBool last) {
    cube->setRenderCallback(last ? frame.abortfunc : NULL, frame.abortdata);
    cube->render(action, numslices);
  });

  glPopAttrib();
}

/*!
  Draws the cut of \a plane through the frame's volume, alpha blended.
*/
void
PyxCubeHandler::renderObliqueSlice(SoGLRenderAction * action, const PyxVolumeFrame & frame,
                                   const SbPlane & plane)
{
  Pyx3DTexCube * cube = this->keepCube(action, frame);
  if (!cube) return;

  this->beginDrawing(action);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  PyxGLErrors::drain("PyxCubeHandler::renderObliqueSlice", warned_pending_gl_errors);

  cube->renderObliqueSlice(action, plane);

  glPopAttrib();
}

/*!
  Hands \a c to the cube, which must exist.
*/
void
PyxCubeHandler::setPalette(const PyxCLUT * c)
{
  assert(this->volumecube != NULL && "'volumecube' object is not initialized.");
  assert(c != NULL && "c != NULL");
  if (!this->volumecube || !c) return;
  this->volumecube->setPalette(c);
  this->clut = c;
}

// Sends Coin's lazy state and saves all attributes; the caller pops them.
void
PyxCubeHandler::beginDrawing(SoGLRenderAction * action) const
{
  SoState * state = action->getState();
  SoGLLazyElement::getInstance(state)->send(state, SoLazyElement::ALL_MASK);
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  glEnable(GL_TEXTURE_3D);
  glEnable(GL_BLEND);
}
