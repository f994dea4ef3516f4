/*!
  \class SoObliqueSlice SoObliqueSlice.h DarezoZid/nodes/SoObliqueSlice.h
  \brief Draws the cut of the current volume by an arbitrary plane.

  The slice is the polygon in which \c plane meets the volume set by the
  preceding SoVolumeData, textured from the volume's 3D texture through
  the current SoTransferFunction. It is drawn after the opaque geometry
  of the scene (as a delayed path), blended over it. The node needs 3D
  textures in the OpenGL context; without them it draws nothing and
  says so once.

  A ray pick on the plane inside the volume reports an
  SoObliqueSliceDetail with the voxel under the pick and its value.

  \verbatim
  FILE FORMAT/DEFAULTS:
    ObliqueSlice {
      plane 0 0 1 0
      interpolation LINEAR
      alphaUse ALPHA_BINARY
      alternateRep NULL
    }
  \endverbatim
*/

/*!
  \var SoSFPlane SoObliqueSlice::plane
  The plane of the slice, in the node's coordinates (the volume box's
  space). Default: normal (0, 0, 1) through the origin.
*/
/*!
  \var SoSFEnum SoObliqueSlice::interpolation
  Texture filtering: \c NEAREST or \c LINEAR (default).
*/
/*!
  \var SoSFEnum SoObliqueSlice::alphaUse
  How the transfer function's alpha is used: \c ALPHA_AS_IS,
  \c ALPHA_OPAQUE (every voxel opaque) or \c ALPHA_BINARY (default:
  every voxel with a non-zero alpha is opaque).
*/
/*!
  \var SoSFNode SoObliqueSlice::alternateRep
  Stored and written with the node, but never drawn.
*/

#include <DarezoZid/nodes/SoObliqueSlice.h>

#include <cassert>
#include <cmath>

#include <Inventor/SbLine.h>
#include <Inventor/SbMatrix.h>
#include <Inventor/SoInput.h>
#include <Inventor/SoOutput.h>
#include <Inventor/SoPickedPoint.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/actions/SoRayPickAction.h>
#include <Inventor/actions/SoWriteAction.h>
#include <Inventor/elements/SoLazyElement.h>
#include <Inventor/elements/SoModelMatrixElement.h>
#include <Inventor/errors/SoDebugError.h>
#include <Inventor/misc/SoState.h>
#include <Inventor/system/gl.h>

#include <DarezoZid/details/SoObliqueSliceDetail.h>
#include <DarezoZid/elements/PyxVoxelBlockElement.h>
#include <DarezoZid/elements/SoTransferFunctionElement.h>

#include "DarezoZid/elements/PyxGLInterpolationElement.h"
#include "DarezoZid/misc/PyxOutOfMemory.h"
#include "DarezoZid/misc/PyxGLCapabilities.h"
#include "DarezoZid/misc/PyxGlobalRenderLock.h"
#include "DarezoZid/misc/PyxUtil.h"
#include "DarezoZid/render/3D/PyxCubeHandler.h"
#include "DarezoZid/render/common/PyxVolumeFrame.h"

#define PRIVATE(obj) ((obj)->pimpl)
#define PUBLIC(obj) ((obj)->master)

namespace {

const char * const RENDER_SOURCE = "SoObliqueSlice::GLRender";

// Each message is given once per process, whichever slice meets the
// condition first.
SbBool posted_no_volumedata = FALSE;
SbBool posted_no_transferfunction = FALSE;
SbBool warned_no_3d_textures = FALSE;
SbBool warned_invalid_plane = FALSE;
SbBool warned_flipped_pick = FALSE;

void
postErrorOnce(SbBool & given, const char * text)
{
  PyxUtil::postErrorOnce(given, RENDER_SOURCE, "%s", text);
}

SbBool
isFinite(const SbVec3f & v)
{
  return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

} // namespace

class SoObliqueSliceP {
public:
  SoObliqueSliceP(SoObliqueSlice * master) : cubehandler(NULL), master(master) {}
  ~SoObliqueSliceP() { delete this->cubehandler; }

  SbBool isUsablePlane(const char * source) const;
  SbBool isUsableAlphaUse(void) const;
  void render(SoGLRenderAction * action, const PyxVoxelBlockElement * voxelblock);
  void pickSlice(SoRayPickAction * action, const PyxVoxelBlockElement * voxelblock);

  // Made on the first frame drawn with 3D textures.
  PyxCubeHandler * cubehandler;
  SoObliqueSlice * master;
};

// A plane read as "0 0 0 0", or set with a non-finite normal or
// distance, cuts nothing.
SbBool
SoObliqueSliceP::isUsablePlane(const char * source) const
{
  const SbPlane & plane = PUBLIC(this)->plane.getValue();
  const SbVec3f & normal = plane.getNormal();
  const float distance = plane.getDistanceFromOrigin();
  if (isFinite(normal) && normal.length() > 0.0f && std::isfinite(distance)) return TRUE;
  PyxUtil::postWarningOnce(warned_invalid_plane, source,
                           "SoObliqueSlice::plane has no valid normal "
                           "(%g, %g, %g) or distance (%g) -- nothing drawn "
                           "or picked", normal[0], normal[1], normal[2], distance);
  return FALSE;
}

SbBool
SoObliqueSliceP::isUsableAlphaUse(void) const
{
  const int alphause = PUBLIC(this)->alphaUse.getValue();
  if (alphause >= SoObliqueSlice::ALPHA_AS_IS && alphause <= SoObliqueSlice::ALPHA_BINARY) {
    return TRUE;
  }
  SoDebugError::post(RENDER_SOURCE, "SoObliqueSlice::alphaUse has invalid value; %d",
                     alphause);
  return FALSE;
}

void
SoObliqueSliceP::render(SoGLRenderAction * action, const PyxVoxelBlockElement * voxelblock)
{
  SoState * state = action->getState();

  // From here on one unit is one voxel, the volume centred at the origin.
  SbMatrix voxeltoobject;
  PyxUtil::voxelToObjectTransform(voxelblock, voxeltoobject);
  SoModelMatrixElement::mult(state, PUBLIC(this), voxeltoobject);

  if (!PyxGLCapabilities::has(state, PyxGLCapabilities::TEXTURE_3D)) {
    PyxUtil::postWarningOnce(warned_no_3d_textures, RENDER_SOURCE,
                             "Your OpenGL driver does not support 3D textures, "
                             "which is needed for rendering the SoObliqueSlice.");
    return;
  }

  if (!this->cubehandler) this->cubehandler = new PyxCubeHandler;
  const SbBool nearest =
    PUBLIC(this)->interpolation.getValue() == SoObliqueSlice::NEAREST;
  PyxGLInterpolationElement::set(state, nearest ? GL_NEAREST : GL_LINEAR);

  // The plane as the field holds it: the cube takes it in this node's
  // coordinates.
  const PyxVolumeFrame frame =
    PyxVolumeFrame::gather(action, PUBLIC(this)->alphaUse.getValue(),
                           PyxCubeHandler::ALPHA_BLENDING);
  this->cubehandler->renderObliqueSlice(action, frame, PUBLIC(this)->plane.getValue());
}

// Adds the picked point where the pick line meets the plane, when that
// lies inside the volume box.
void
SoObliqueSliceP::pickSlice(SoRayPickAction * action, const PyxVoxelBlockElement * voxelblock)
{
  PUBLIC(this)->computeObjectSpaceRay(action);
  const SbPlane & plane = PUBLIC(this)->plane.getValue();
  SbVec3f point;
  if (!plane.intersect(action->getLine(), point) || !action->isBetweenPlanes(point)) return;

  // The voxel index truncates toward zero, so points up to one voxel
  // below the box would land in the first voxels.
  if (!voxelblock->getUnitDimensionsBox().intersect(point)) return;
  const SbVec3s ijk = voxelblock->objectCoordsToIJK(point);
  const SbVec3s & dims = voxelblock->getVoxelCubeDimensions();
  for (int i = 0; i < 3; i++) {
    if (ijk[i] < 0 || ijk[i] >= dims[i]) return;
  }

  SoPickedPoint * pp = action->addIntersection(point, TRUE);
  if (!pp) return;
  pp->setObjectNormal(plane.getNormal());
  SoObliqueSliceDetail * detail = new SoObliqueSliceDetail;
  pp->setDetail(detail, PUBLIC(this));
  detail->objectpos = point;
  detail->datapos = ijk;
  detail->value = voxelblock->getVoxelValue(ijk);

  if (PyxUtil::flippedYAxisEnabled()) {
    PyxUtil::postWarningOnce(warned_flipped_pick, "SoObliqueSlice::rayPick",
                             "RayPick'ing will not be correct for SoObliqueSlice "
                             "when the obsolete PYX_USE_FLIPPED_Y_AXIS envvar "
                             "is active.");
  }
}

SO_NODE_SOURCE(SoObliqueSlice);

// Doc in superclass.
void
SoObliqueSlice::initClass(void)
{
  SO_NODE_INIT_CLASS(SoObliqueSlice, SoShape, "SoShape");

  SO_ENABLE(SoGLRenderAction, SoTransferFunctionElement);
  SO_ENABLE(SoGLRenderAction, SoLazyElement);
  SO_ENABLE(SoGLRenderAction, PyxGLInterpolationElement);

  SO_ENABLE(SoRayPickAction, SoTransferFunctionElement);
}

SoObliqueSlice::SoObliqueSlice(void)
{
  SO_NODE_CONSTRUCTOR(SoObliqueSlice);
  PRIVATE(this) = new SoObliqueSliceP(this);

  SO_NODE_DEFINE_ENUM_VALUE(Interpolation, NEAREST);
  SO_NODE_DEFINE_ENUM_VALUE(Interpolation, LINEAR);
  SO_NODE_DEFINE_ENUM_VALUE(AlphaUse, ALPHA_AS_IS);
  SO_NODE_DEFINE_ENUM_VALUE(AlphaUse, ALPHA_OPAQUE);
  SO_NODE_DEFINE_ENUM_VALUE(AlphaUse, ALPHA_BINARY);

  SO_NODE_ADD_FIELD(plane, (SbPlane(SbVec3f(0.0f, 0.0f, 1.0f), 0.0f)));
  SO_NODE_ADD_FIELD(interpolation, (LINEAR));
  SO_NODE_SET_SF_ENUM_TYPE(interpolation, Interpolation);
  SO_NODE_ADD_FIELD(alphaUse, (ALPHA_BINARY));
  SO_NODE_SET_SF_ENUM_TYPE(alphaUse, AlphaUse);
  SO_NODE_ADD_FIELD(alternateRep, (NULL));
}

SoObliqueSlice::~SoObliqueSlice()
{
  delete PRIVATE(this);
}

/*!
  Queues the slice to be drawn after the opaque scene, and draws it when
  the render action renders its delayed paths.
*/
void
SoObliqueSlice::GLRender(SoGLRenderAction * action)
{
  PyxGlobalRenderLock lock;
  if (!this->shouldGLRender(action)) return;
  SoState * state = action->getState();

  if (PyxUtil::deferToDelayedPass(action)) return;

  const PyxVoxelBlockElement * voxelblock = PyxVoxelBlockElement::getInstance(state);
  if (!voxelblock || voxelblock->getNodeId() == 0) {
    postErrorOnce(posted_no_volumedata, "no SoVolumeData in scene graph before "
                  "SoObliqueSlice node -- rendering aborted");
    return;
  }
  const SoTransferFunctionElement * transferfunction =
    SoTransferFunctionElement::getInstance(state);
  assert(transferfunction);
  if (!transferfunction || !transferfunction->getTransferFunction()) {
    postErrorOnce(posted_no_transferfunction, "no SoTransferFunction in scene graph "
                  "before SoObliqueSlice node -- rendering aborted");
    return;
  }
  if (!voxelblock->isValidVolume()) return;
  if (!PRIVATE(this)->isUsablePlane(RENDER_SOURCE)) return;
  if (!PRIVATE(this)->isUsableAlphaUse()) return;

  state->push();
  PyxOutOfMemory::guardDrawing(state, RENDER_SOURCE,
                               [&]() { PRIVATE(this)->render(action, voxelblock); });
  state->pop();
}

/*!
  Picks the voxel where the pick line meets the plane inside the
  volume. Fully transparent voxels are picked too.
*/
void
SoObliqueSlice::rayPick(SoRayPickAction * action)
{
  if (!this->shouldRayPick(action)) return;
  const PyxVoxelBlockElement * voxelblock =
    PyxVoxelBlockElement::getInstance(action->getState());
  if (!voxelblock || !voxelblock->isValidVolume()) return;
  if (!PRIVATE(this)->isUsablePlane("SoObliqueSlice::rayPick")) return;
  PRIVATE(this)->pickSlice(action, voxelblock);
}

/*!
  The whole volume box, wherever the plane cuts it.
*/
void
SoObliqueSlice::computeBBox(SoAction * action, SbBox3f & box, SbVec3f & center)
{
  PyxUtil::extendByVolumeBox(action->getState(), box, center);
}

/*!
  The slice produces no primitives.
*/
void
SoObliqueSlice::generatePrimitives(SoAction * action)
{
}

/*!
  Writes the node; \c alternateRep is written but has no effect, which
  is said once per write.
*/
void
SoObliqueSlice::write(SoWriteAction * action)
{
  if (this->alternateRep.getValue() &&
      action->getOutput()->getStage() == SoOutput::WRITE) {
    PyxUtil::warnAlternateRepIgnored("SoObliqueSlice::write");
  }
  inherited::write(action);
}

// Doc in superclass.
SbBool
SoObliqueSlice::readInstance(SoInput * in, unsigned short flags)
{
  const SbBool ok = inherited::readInstance(in, flags);
  if (this->alternateRep.getValue()) {
    PyxUtil::warnAlternateRepIgnored("SoObliqueSlice::readInstance");
  }
  return ok;
}

#undef PRIVATE
#undef PUBLIC
