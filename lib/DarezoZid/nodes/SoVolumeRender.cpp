/*!
  \class SoVolumeRender SoVolumeRender.h DarezoZid/nodes/SoVolumeRender.h
  \brief Draws the current volume by direct volume rendering.

  The node holds no voxels. It draws the volume of the preceding
  SoVolumeData node, coloured by the preceding SoTransferFunction, as a
  stack of semi-transparent textured slices blended back to front along
  the axis that faces the viewer. It always renders in the sorted
  transparent pass, after the opaque scene, and never inside a render
  cache, since what it draws depends on the view.

  Under the draw styles LINES and POINTS only the outline of the volume
  box is drawn. With the environment variable
  PYX_FORCE_GLPOINTRENDERING set to a positive integer, every visible
  voxel is drawn as one OpenGL point instead (a reference path for
  diagnosis).

  A ray pick through the volume yields a picked point at the first voxel
  whose colour is not fully transparent; it carries an
  SoVolumeRenderDetail with the voxel profile along the whole ray.

  \code
  FILE FORMAT/DEFAULTS:
    VolumeRender {
      interpolation LINEAR
      composition ALPHA_BLENDING
      lighting FALSE
      lightDirection -1 -1 -1
      lightIntensity 1
      numSlicesControl ALL
      numSlices 0
      viewAlignedSlices FALSE
    }
  \endcode
*/

/*!
  \var SoSFEnum SoVolumeRender::interpolation
  How textures are sampled between voxel centres: NEAREST or LINEAR
  (the default).
*/
/*!
  \var SoSFEnum SoVolumeRender::composition
  How slices are combined: MAX_INTENSITY keeps the largest value of each
  colour component, SUM_INTENSITY adds them, ALPHA_BLENDING (the
  default) puts each slice over the ones behind it.
*/
/*!
  \var SoSFBool SoVolumeRender::lighting
  Shade the volume by its gradients. Default FALSE.
*/
/*!
  \var SoSFVec3f SoVolumeRender::lightDirection
  Direction of the light used for lighting. Default (-1, -1, -1).
*/
/*!
  \var SoSFFloat SoVolumeRender::lightIntensity
  Intensity of that light. Default 1.0.
*/
/*!
  \var SoSFEnum SoVolumeRender::numSlicesControl
  How many slices are drawn: ALL (the default) draws every voxel layer
  along the chosen axis, MANUAL draws numSlices, AUTOMATIC draws
  numSlices scaled by twice the complexity. With numSlices 0 or less
  every setting behaves as ALL.
*/
/*!
  \var SoSFInt32 SoVolumeRender::numSlices
  The slice count for MANUAL and AUTOMATIC. Default 0.
*/
/*!
  \var SoSFBool SoVolumeRender::viewAlignedSlices
  Stored and written with the node; the renderers do not use it.
  Default FALSE.
*/

/*!
  \enum SoVolumeRender::AbortCode
  What the abort callback answers before each slice: CONTINUE draws it,
  ABORT stops the stack (the slices drawn stay), SKIP leaves this slice
  out and goes on.
*/

#include <DarezoZid/nodes/SoVolumeRender.h>

#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/actions/SoRayPickAction.h>
#include <Inventor/bundles/SoMaterialBundle.h>
#include <Inventor/elements/SoDrawStyleElement.h>
#include <Inventor/elements/SoLazyElement.h>
#include <Inventor/elements/SoModelMatrixElement.h>
#include <Inventor/elements/SoMultiTextureEnabledElement.h>
#include <Inventor/errors/SoDebugError.h>
#include <Inventor/lists/SbList.h>
#include <Inventor/misc/SoState.h>
#include <Inventor/nodes/SoCube.h>
#include <Inventor/system/gl.h>

#include <DarezoZid/nodes/SoVolumeData.h>
#include <DarezoZid/elements/PyxVoxelBlockElement.h>

#include "DarezoZid/elements/PyxGLInterpolationElement.h"
#include "DarezoZid/elements/PyxLightingElement.h"
#include "DarezoZid/elements/PyxStorageHintElement.h"
#include "DarezoZid/misc/PyxCLUT.h"
#include "DarezoZid/misc/PyxGLCapabilities.h"
#include "DarezoZid/misc/PyxRef.h"
#include "DarezoZid/misc/PyxUtil.h"
#include "DarezoZid/nodes/Pyx3DTexturingDecision.h"
#include "DarezoZid/nodes/PyxRenderPathCounter.h"
#include "DarezoZid/nodes/PyxSliceCount.h"
#include "DarezoZid/nodes/PyxSlicedMinimum.h"
#include "DarezoZid/nodes/PyxVolumeShape.h"
#include "DarezoZid/render/2D/PyxPageHandler.h"
#include "DarezoZid/render/3D/PyxCubeHandler.h"
#include "DarezoZid/render/Pointset/PyxPointRendering.h"
#include "DarezoZid/render/common/PyxCompositionBlending.h"
#include "DarezoZid/render/common/PyxVolumeFrame.h"

// The page and cube handlers take the composition and the abort codes,
// and the slice counter the slice control, by this node's numbers.
static_assert(int(PyxPageHandler::MAX_INTENSITY) == int(SoVolumeRender::MAX_INTENSITY) &&
              int(PyxPageHandler::SUM_INTENSITY) == int(SoVolumeRender::SUM_INTENSITY) &&
              int(PyxPageHandler::ALPHA_BLENDING) == int(SoVolumeRender::ALPHA_BLENDING),
              "page handler compositions differ from SoVolumeRender::Composition");
static_assert(int(PyxCubeHandler::MAX_INTENSITY) == int(SoVolumeRender::MAX_INTENSITY) &&
              int(PyxCubeHandler::SUM_INTENSITY) == int(SoVolumeRender::SUM_INTENSITY) &&
              int(PyxCubeHandler::ALPHA_BLENDING) == int(SoVolumeRender::ALPHA_BLENDING),
              "cube handler compositions differ from SoVolumeRender::Composition");
static_assert(int(PyxPageHandler::CONTINUE) == int(SoVolumeRender::CONTINUE) &&
              int(PyxPageHandler::ABORT) == int(SoVolumeRender::ABORT) &&
              int(PyxPageHandler::SKIP) == int(SoVolumeRender::SKIP),
              "page handler abort codes differ from SoVolumeRender::AbortCode");
static_assert(int(PyxSliceCount::ALL) == int(SoVolumeRender::ALL) &&
              int(PyxSliceCount::MANUAL) == int(SoVolumeRender::MANUAL) &&
              int(PyxSliceCount::AUTOMATIC) == int(SoVolumeRender::AUTOMATIC),
              "slice count controls differ from SoVolumeRender::NumSlicesControl");

namespace {

const char * const RENDER_SOURCE = "SoVolumeRender::GLRender";

// Each message of the render flow is given once per process, whichever
// node meets the condition first.
PyxVolumeShape::Messages messages(RENDER_SOURCE, "SoVolumeRender");
SbBool informed_no_3d_textures = FALSE;

} // namespace

class SoVolumeRenderP {
public:
  SoVolumeRenderP(SoVolumeRender * master)
    : pagehandler(NULL), cubehandler(NULL), abortfunc(NULL), abortfuncdata(NULL),
      minimum(FALSE), master(master) {}
  ~SoVolumeRenderP();

  enum RenderPath { PATH_2D, PATH_3D };

  void render(SoGLRenderAction * action);
  void renderOutline(SoGLRenderAction * action,
                     const PyxVoxelBlockElement * voxelblock);
  void renderRayPickSegments(SoGLRenderAction * action);
  RenderPath choosePath(SoGLRenderAction * action) const;
  void render2D(SoGLRenderAction * action, const PyxVolumeFrame & frame);
  void render3D(SoGLRenderAction * action, const PyxVolumeFrame & frame);
  static int abortCallback(int totalslices, int thisslice, void * closure);
  static void setMinimum(SoVolumeRender * node, SbBool minimum) {
    node->pimpl->minimum = minimum;
  }

  PyxPageHandler * pagehandler;
  PyxCubeHandler * cubehandler;
  SoVolumeRender::SoVolumeRenderAbortCB * abortfunc;
  void * abortfuncdata;
  // The minimum in place of the composition field (PyxSlicedMinimum).
  SbBool minimum;
  PyxRef<SoCube> outlinecube;
  // Entry and exit points of the debug ray picks, two per pick.
  SbList<SbVec3f> raypickdebugpoints;
  SoColorPacker colorpacker;
  SoVolumeRender * master;
};

#define PRIVATE(obj) ((obj)->pimpl)
#define PUBLIC(obj) ((obj)->master)

SO_NODE_SOURCE(SoVolumeRender);

// Doc in superclass.
void
SoVolumeRender::initClass(void)
{
  SO_NODE_INIT_CLASS(SoVolumeRender, SoShape, "SoShape");
  PyxVolumeShape::enableElements();
}

SoVolumeRender::SoVolumeRender(void)
{
  SO_NODE_CONSTRUCTOR(SoVolumeRender);
  PRIVATE(this) = new SoVolumeRenderP(this);

  SO_NODE_DEFINE_ENUM_VALUE(Interpolation, NEAREST);
  SO_NODE_DEFINE_ENUM_VALUE(Interpolation, LINEAR);
  SO_NODE_SET_SF_ENUM_TYPE(interpolation, Interpolation);

  SO_NODE_DEFINE_ENUM_VALUE(Composition, MAX_INTENSITY);
  SO_NODE_DEFINE_ENUM_VALUE(Composition, SUM_INTENSITY);
  SO_NODE_DEFINE_ENUM_VALUE(Composition, ALPHA_BLENDING);
  SO_NODE_SET_SF_ENUM_TYPE(composition, Composition);

  SO_NODE_DEFINE_ENUM_VALUE(NumSlicesControl, ALL);
  SO_NODE_DEFINE_ENUM_VALUE(NumSlicesControl, MANUAL);
  SO_NODE_DEFINE_ENUM_VALUE(NumSlicesControl, AUTOMATIC);
  SO_NODE_SET_SF_ENUM_TYPE(numSlicesControl, NumSlicesControl);

  SO_NODE_ADD_FIELD(interpolation, (LINEAR));
  SO_NODE_ADD_FIELD(composition, (ALPHA_BLENDING));
  SO_NODE_ADD_FIELD(lighting, (FALSE));
  SO_NODE_ADD_FIELD(lightDirection, (-1.0f, -1.0f, -1.0f));
  SO_NODE_ADD_FIELD(lightIntensity, (1.0f));
  SO_NODE_ADD_FIELD(numSlicesControl, (ALL));
  SO_NODE_ADD_FIELD(numSlices, (0));
  SO_NODE_ADD_FIELD(viewAlignedSlices, (FALSE));
}

SoVolumeRender::~SoVolumeRender()
{
  delete PRIVATE(this);
}

SoVolumeRenderP::~SoVolumeRenderP()
{
  delete this->pagehandler;
  delete this->cubehandler;
}

/*!
  Sets the function asked before each slice is drawn, with the total
  number of slices, the number of the slice about to be drawn and
  \a userdata. A NULL \a func draws every slice.
*/
void
SoVolumeRender::setAbortCallback(SoVolumeRenderAbortCB * func, void * userdata)
{
  PRIVATE(this)->abortfunc = func;
  PRIVATE(this)->abortfuncdata = userdata;
}

// Doc in superclass.
void
SoVolumeRender::GLRender(SoGLRenderAction * action)
{
  PyxVolumeShape::drawTransparent(action, RENDER_SOURCE,
                                  [&]() { PRIVATE(this)->render(action); });
}

void
SoVolumeRenderP::render(SoGLRenderAction * action)
{
  if (!PUBLIC(this)->shouldGLRender(action)) return;
  SoState * state = action->getState();

  SbVec3f lightdirection = PUBLIC(this)->lightDirection.getValue();
  if (lightdirection.length() > 0.0f) lightdirection.normalize();
  const SbBool lighting = PUBLIC(this)->lighting.getValue();
  const float lightintensity = PUBLIC(this)->lightIntensity.getValue();
  PyxLightingElement::set(state, lighting, lightdirection, lightintensity);

  if (PyxUtil::rayPickDebugEnabled()) this->renderRayPickSegments(action);

  if (!PyxVolumeShape::hasVolumeData(state, messages)) return;
  const PyxVoxelBlockElement * voxelblock = PyxVoxelBlockElement::getInstance(state);

  const SoDrawStyleElement::Style drawstyle = SoDrawStyleElement::get(state);
  if (drawstyle == SoDrawStyleElement::LINES ||
      drawstyle == SoDrawStyleElement::POINTS) {
    this->renderOutline(action, voxelblock);
    return;
  }

  if (!PyxVolumeShape::canColourVolume(state, messages)) return;

  // From here on one unit is one voxel, the volume centred at the origin.
  SbMatrix voxeltoobject;
  PyxUtil::voxelToObjectTransform(voxelblock, voxeltoobject);
  SoModelMatrixElement::mult(state, PUBLIC(this), voxeltoobject);

  if (PyxUtil::forcedGLPointRendering()) {
    PyxRenderPathCounter::count(PyxRenderPathCounter::POINTS);
    PyxPointRendering::render(action);
    return;
  }

  const RenderPath path = this->choosePath(action);

  const int32_t filter =
    PUBLIC(this)->interpolation.getValue() == SoVolumeRender::NEAREST ?
    GL_NEAREST : GL_LINEAR;
  PyxGLInterpolationElement::set(state, filter);

  const int composition = this->minimum ? int(PyxCompositionBlending::MIN_INTENSITY)
    : PUBLIC(this)->composition.getValue();
  const PyxVolumeFrame frame =
    PyxVolumeFrame::gather(action, PyxCLUT::ALPHA_AS_IS, composition,
                           this->abortfunc ? SoVolumeRenderP::abortCallback : NULL, this);
  switch (path) {
  case PATH_2D:
    PyxRenderPathCounter::count(PyxRenderPathCounter::TEXTURES_2D);
    this->render2D(action, frame);
    break;
  case PATH_3D:
    PyxRenderPathCounter::count(PyxRenderPathCounter::TEXTURES_3D);
    this->render3D(action, frame);
    break;
  }
}

SoVolumeRenderP::RenderPath
SoVolumeRenderP::choosePath(SoGLRenderAction * action) const
{
  SoState * state = action->getState();
  const int32_t hint = PyxStorageHintElement::get(state);
  const cc_glglue * glue = PyxGLCapabilities::getGlue(state);
  if (Pyx3DTexturingDecision::drawsWith3DTextures(glue, hint)) return PATH_3D;

  // Tell once when the context is what keeps the volume on 2D textures.
  if (PyxUtil::debugOutputEnabled() && !informed_no_3d_textures &&
      !PyxUtil::forced2DTextures() && Pyx3DTexturingDecision::storageHintAllows3D(hint) &&
      !PyxGLCapabilities::has(glue, PyxGLCapabilities::TEXTURE_3D)) {
    informed_no_3d_textures = TRUE;
    SoDebugError::postInfo(RENDER_SOURCE,
                           "The OpenGL driver does not support 3D texturing, "
                           "will fall back on 2D textures.");
  }
  return PATH_2D;
}

void
SoVolumeRenderP::render2D(SoGLRenderAction * action, const PyxVolumeFrame & frame)
{
  SoState * state = action->getState();
  const SbVec3s & dims = frame.voxelblock->getVoxelCubeDimensions();
  // The page handler draws the volume as the unit cube at the origin.
  SoModelMatrixElement::scaleBy(state, PUBLIC(this),
                                SbVec3f(float(dims[0]), float(dims[1]), float(dims[2])));

  // The handler chooses the axis, which the ALL count depends on.
  if (!this->pagehandler) this->pagehandler = new PyxPageHandler(action);
  const int axis = this->pagehandler->getCurrentAxis(action);

  const int numslices =
    PyxSliceCount::slices2D(PUBLIC(this)->numSlicesControl.getValue(),
                            PUBLIC(this)->numSlices.getValue(),
                            PUBLIC(this)->getComplexityValue(action),
                            dims[axis]);
  if (numslices == 0) return;
  const PyxRenderPathCounter::Choice choice = {
    PyxRenderPathCounter::TEXTURES_2D, axis, (unsigned int)numslices,
    float(dims[axis]) / float(numslices)
  };
  PyxRenderPathCounter::choose(choice);
  this->pagehandler->render(action, frame, (unsigned int)numslices);
}

void
SoVolumeRenderP::render3D(SoGLRenderAction * action, const PyxVolumeFrame & frame)
{
  const PyxVoxelBlockElement * voxelblock = frame.voxelblock;
  const int numslices =
    PyxSliceCount::slices3D(PUBLIC(this)->numSlicesControl.getValue(),
                            PUBLIC(this)->numSlices.getValue(),
                            PUBLIC(this)->getComplexityValue(action),
                            voxelblock->getVoxelCubeDimensions());
  if (numslices == 0) return;
  const SbVec3s & dims = voxelblock->getVoxelCubeDimensions();
  const SbVec3f diagonal = SbVec3f(dims[0], dims[1], dims[2]);
  const PyxRenderPathCounter::Choice choice = {
    PyxRenderPathCounter::TEXTURES_3D, -1, (unsigned int)numslices,
    diagonal.length() / float(numslices)
  };
  PyxRenderPathCounter::choose(choice);

  if (!this->cubehandler) this->cubehandler = new PyxCubeHandler;
  this->cubehandler->render(action, frame, (unsigned int)numslices);
}

void
PyxSlicedMinimum::set(SoVolumeRender * node, SbBool minimum)
{
  SoVolumeRenderP::setMinimum(node, minimum);
}

// Hands the slice loop's question to the application's callback.
int
SoVolumeRenderP::abortCallback(int totalslices, int thisslice, void * closure)
{
  SoVolumeRenderP * thisp = static_cast<SoVolumeRenderP *>(closure);
  return int(thisp->abortfunc(totalslices, thisslice, thisp->abortfuncdata));
}

// The box outline under the LINES and POINTS draw styles, placed on the
// volume box.
void
SoVolumeRenderP::renderOutline(SoGLRenderAction * action,
                               const PyxVoxelBlockElement * voxelblock)
{
  const SbBox3f & box = voxelblock->getUnitDimensionsBox();
  if (box.isEmpty()) return;

  if (!this->outlinecube) {
    this->outlinecube = new SoCube;
  }
  float width, height, depth;
  box.getSize(width, height, depth);
  // Setting a field touches the cube; an unchanged box must not.
  if (this->outlinecube->width.getValue() != width) this->outlinecube->width = width;
  if (this->outlinecube->height.getValue() != height) this->outlinecube->height = height;
  if (this->outlinecube->depth.getValue() != depth) this->outlinecube->depth = depth;

  SoState * state = action->getState();
  state->push();
  SoModelMatrixElement::translateBy(state, PUBLIC(this), box.getCenter());
  this->outlinecube->GLRender(action);
  state->pop();
}

// Yellow lines along the recorded debug pick rays.
void
SoVolumeRenderP::renderRayPickSegments(SoGLRenderAction * action)
{
  SoState * state = action->getState();
  state->push();

  static const SbColor yellow(1.0f, 1.0f, 0.0f);
  SoLazyElement::setDiffuse(state, PUBLIC(this), 1, &yellow, &this->colorpacker);
  SoLazyElement::setLightModel(state, SoLazyElement::BASE_COLOR);
  SoMultiTextureEnabledElement::disableAll(state);
  SoMaterialBundle mb(action);
  mb.sendFirst();

  glBegin(GL_LINES);
  for (int i = 0; i + 1 < this->raypickdebugpoints.getLength(); i += 2) {
    glVertex3fv(this->raypickdebugpoints[i].getValue());
    glVertex3fv(this->raypickdebugpoints[i + 1].getValue());
  }
  glEnd();

  state->pop();
}

// Doc in superclass.
void
SoVolumeRender::rayPick(SoRayPickAction * action)
{
  if (!this->shouldRayPick(action)) return;
  this->computeObjectSpaceRay(action);

  SbVec3f entry, exit;
  if (!PyxVolumeShape::pick(this, action, entry, exit)) return;

  if (PyxUtil::rayPickDebugEnabled()) {
    PRIVATE(this)->raypickdebugpoints.append(entry);
    PRIVATE(this)->raypickdebugpoints.append(exit);
    this->touch();
  }
}

// Doc in superclass.
void
SoVolumeRender::computeBBox(SoAction * action, SbBox3f & box, SbVec3f & center)
{
  PyxUtil::extendByVolumeBox(action->getState(), box, center);
}

// Doc in superclass. The node makes no triangles for primitive callbacks.
void
SoVolumeRender::generatePrimitives(SoAction * action)
{
}

#undef PRIVATE
#undef PUBLIC
