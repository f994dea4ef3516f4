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
  cube, which decides which tiles to build again.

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
#include <Inventor/errors/SoDebugError.h>
#include <Inventor/misc/SoState.h>

#include <DarezoZid/elements/PyxVoxelBlockElement.h>
#include <DarezoZid/elements/SoTransferFunctionElement.h>

#include "DarezoZid/elements/PyxLightingElement.h"
#include "DarezoZid/elements/PyxPageSizeElement.h"
#include "DarezoZid/misc/PyxCLUT.h"
#include "DarezoZid/misc/PyxGLCapabilities.h"
#include "DarezoZid/misc/PyxGLErrors.h"
#include "DarezoZid/misc/PyxUtil.h"
#include "DarezoZid/render/3D/Pyx3DTexCube.h"
#include "DarezoZid/render/common/PyxCompositionBlending.h"
#include "DarezoZid/render/common/PyxVolumeFrame.h"

namespace {

SbBool warned_no_blend_equation = FALSE;
SbBool warned_pending_gl_errors = FALSE;

} // namespace

PyxCubeHandler::PyxCubeHandler(void)
  : volumecube(NULL), clut(NULL), dimensions(0, 0, 0), bytespervoxel(0),
    pagesize(0, 0, 0), lighting(FALSE),
    lightdirection(0.0f, 0.0f, 0.0f), lightintensity(0.0f)
{
}

PyxCubeHandler::~PyxCubeHandler()
{
  delete this->volumecube;
}

// Whether the cube's grid no longer fits: other dimensions, voxel size
// or page size. A volume edited in place keeps the cube, which rebuilds
// the tiles whose voxels changed.
SbBool
PyxCubeHandler::volumeChanged(SoGLRenderAction * action) const
{
  SoState * state = action->getState();
  const PyxVoxelBlockElement * vbelem = PyxVoxelBlockElement::getInstance(state);
  assert(vbelem != NULL && "vbelem != NULL");
  return !this->volumecube || this->dimensions != vbelem->getVoxelCubeDimensions() ||
    this->bytespervoxel != vbelem->getBytesPrVoxel() ||
    this->pagesize != PyxPageSizeElement::get(state);
}

void
PyxCubeHandler::replaceCube(SoGLRenderAction * action)
{
  SoState * state = action->getState();
  delete this->volumecube;
  this->clut = NULL;
  const PyxVoxelBlockElement * vbelem = PyxVoxelBlockElement::getInstance(state);
  this->dimensions = vbelem->getVoxelCubeDimensions();
  this->bytespervoxel = vbelem->getBytesPrVoxel();
  this->pagesize = PyxPageSizeElement::get(state);
  this->volumecube = new Pyx3DTexCube(action);
}

void
PyxCubeHandler::updatePalette(SoGLRenderAction * action, int alphause)
{
  const SoTransferFunctionElement * tfelem =
    SoTransferFunctionElement::getInstance(action->getState());
  const PyxCLUT * current = PyxCLUT::getCLUT(tfelem, PyxCLUT::AlphaUse(alphause));
  if (current && current != this->clut) this->setPalette(current);
}

/*!
  Draws \a numslices view-aligned slices through the current volume with
  \a composition; \a alphause selects the table variant.
*/
void
PyxCubeHandler::render(SoGLRenderAction * action, int alphause, unsigned int numslices,
                       Composition composition, AbortCallback * abortfunc,
                       void * abortcbdata)
{
  const PyxVolumeFrame frame = PyxVolumeFrame::gather(action, alphause, composition);
  if (!frame.clut) return; // no transfer function: nothing to colour with

  if (this->volumeChanged(action) || frame.lighting != this->lighting ||
      (!frame.palette && (frame.lightdirection != this->lightdirection ||
                          frame.lightintensity != this->lightintensity))) {
    this->replaceCube(action);
    this->lighting = frame.lighting;
    this->lightdirection = frame.lightdirection;
    this->lightintensity = frame.lightintensity;
  }
  if (frame.clut != this->clut) this->setPalette(frame.clut);

  this->beginDrawing(action);
  this->setupBlending(action, composition);
  PyxGLErrors::drain("PyxCubeHandler::render", warned_pending_gl_errors);

  this->volumecube->setRenderCallback(abortfunc, abortcbdata);
  this->volumecube->render(action, numslices);

  glPopAttrib();
}

/*!
  Draws the cut of \a plane through the current volume, alpha blended;
  \a alphause (0, 1 or 2) selects the table variant.
*/
void
PyxCubeHandler::renderObliqueSlice(SoGLRenderAction * action, int alphause,
                                   const SbPlane & plane)
{
  assert(alphause >= 0 && alphause <= 2 && "invalid alphause value");
  if (this->volumeChanged(action)) this->replaceCube(action);
  this->updatePalette(action, alphause);
  if (!this->clut) return;

  this->beginDrawing(action);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  PyxGLErrors::drain("PyxCubeHandler::renderObliqueSlice", warned_pending_gl_errors);

  this->volumecube->renderObliqueSlice(action, plane);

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

// The numbers are handed over as they are.
static_assert(int(PyxCubeHandler::MAX_INTENSITY) == int(PyxCompositionBlending::MAX_INTENSITY) &&
              int(PyxCubeHandler::SUM_INTENSITY) == int(PyxCompositionBlending::SUM_INTENSITY) &&
              int(PyxCubeHandler::ALPHA_BLENDING) == int(PyxCompositionBlending::ALPHA_BLENDING),
              "compositions differ from PyxCompositionBlending::Composition");

void
PyxCubeHandler::setupBlending(SoGLRenderAction * action, Composition composition) const
{
  PyxCompositionBlending::setup(action, composition, "PyxCubeHandler::render", warned_no_blend_equation);
}
