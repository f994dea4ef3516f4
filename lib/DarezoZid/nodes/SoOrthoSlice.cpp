/*!
  \class SoOrthoSlice SoOrthoSlice.h DarezoZid/nodes/SoOrthoSlice.h
  \brief Draws one axis-aligned slice of the current volume.

  The slice is the voxel layer \c sliceNumber perpendicular to \c axis
  of the volume set by the preceding SoVolumeData, coloured through the
  current SoTransferFunction and drawn as one textured rectangle through
  the voxel centres of that layer. The slice is drawn after the opaque
  geometry of the scene (as a delayed path), blended over it.

  With \c clipping on, the node also clips everything that follows it
  in the scene graph at the slice, when drawn and picked; under an
  SoCallbackAction the plane is on the state of the nodes after it, as a
  clip-plane node leaves it, for whoever collects their primitives. A
  ray pick on the slice reports an
  SoOrthoSliceDetail with the voxel under the pick and its value.

  \verbatim
  FILE FORMAT/DEFAULTS:
    OrthoSlice {
      sliceNumber 0
      axis Z
      interpolation LINEAR
      alphaUse ALPHA_BINARY
      clippingSide BACK
      clipping FALSE
      alternateRep NULL
    }
  \endverbatim
*/

/*!
  \var SoSFUInt32 SoOrthoSlice::sliceNumber
  The index of the voxel layer along \c axis, from 0 to the number of
  layers minus one. Values outside that range draw and pick nothing and
  post an error.
*/
/*!
  \var SoSFEnum SoOrthoSlice::axis
  The axis the slice is perpendicular to: \c X, \c Y or \c Z (default).
*/
/*!
  \var SoSFEnum SoOrthoSlice::interpolation
  Texture filtering: \c NEAREST or \c LINEAR (default).
*/
/*!
  \var SoSFEnum SoOrthoSlice::alphaUse
  How the transfer function's alpha is used: \c ALPHA_AS_IS,
  \c ALPHA_OPAQUE (every voxel opaque) or \c ALPHA_BINARY (default:
  every voxel with a non-zero alpha is opaque).
*/
/*!
  \var SoSFEnum SoOrthoSlice::clippingSide
  With \c clipping on, \c BACK (default) removes what lies below the
  slice along the axis, \c FRONT what lies above it.
*/
/*!
  \var SoSFBool SoOrthoSlice::clipping
  Whether the slice clips the geometry that follows it. Default FALSE.
*/
/*!
  \var SoSFNode SoOrthoSlice::alternateRep
  Stored and written with the node, but never drawn.
*/

#include <DarezoZid/nodes/SoOrthoSlice.h>

#include <cassert>
#include <memory>
#include <vector>

#include <Inventor/SbBox3f.h>
#include <Inventor/SbLine.h>
#include <Inventor/SbMatrix.h>
#include <Inventor/SbPlane.h>
#include <Inventor/SbRotation.h>
#include <Inventor/SoInput.h>
#include <Inventor/SoOutput.h>
#include <Inventor/SoPickedPoint.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/actions/SoPickAction.h>
#include <Inventor/actions/SoRayPickAction.h>
#include <Inventor/actions/SoWriteAction.h>
#include <Inventor/elements/SoCacheElement.h>
#include <Inventor/elements/SoClipPlaneElement.h>
#include <Inventor/elements/SoGLClipPlaneElement.h>
#include <Inventor/elements/SoGLLazyElement.h>
#include <Inventor/elements/SoLazyElement.h>
#include <Inventor/elements/SoModelMatrixElement.h>
#include <climits>

#include <Inventor/errors/SoDebugError.h>
#include <Inventor/system/gl.h>

#include <DarezoZid/details/SoOrthoSliceDetail.h>
#include <DarezoZid/elements/PyxVoxelBlockElement.h>

#include "DarezoZid/elements/PyxCompressedTexturesElement.h"
#include "DarezoZid/elements/PyxGLInterpolationElement.h"
#include "DarezoZid/elements/PyxLightingElement.h"
#include "DarezoZid/elements/PyxPageSizeElement.h"
#include "DarezoZid/elements/PyxPalettedTexturesElement.h"
#include "DarezoZid/elements/SoTransferFunctionElement.h"
#include "DarezoZid/misc/PyxOutOfMemory.h"
#include "DarezoZid/misc/PyxCLUT.h"
#include "DarezoZid/misc/PyxGlobalRenderLock.h"
#include "DarezoZid/misc/PyxRef.h"
#include "DarezoZid/misc/PyxUtil.h"
#include "DarezoZid/misc/PyxVoxelLayout.h"
#include "DarezoZid/render/2D/Pyx2DTexPage.h"
#include "DarezoZid/render/common/PyxVolumeFrame.h"

#define PRIVATE(obj) ((obj)->pimpl)
#define PUBLIC(obj) ((obj)->master)

// The colour tables take alphaUse by this node's numbers.
static_assert(int(PyxCLUT::ALPHA_AS_IS) == int(SoOrthoSlice::ALPHA_AS_IS) &&
              int(PyxCLUT::ALPHA_OPAQUE) == int(SoOrthoSlice::ALPHA_OPAQUE) &&
              int(PyxCLUT::ALPHA_BINARY) == int(SoOrthoSlice::ALPHA_BINARY),
              "colour table alpha uses differ from SoOrthoSlice::AlphaUse");

namespace {

SbBool warned_no_transferfunction = FALSE;
SbBool warned_flipped_pick = FALSE;

// Until a data node has set a page size, slices are tiled as the page
// handler starts out.
short
valid_subpage_size(short size)
{
  return PyxVoxelLayout::isTileSize(size) ? size : PyxVoxelLayout::DEFAULT_TILE_SIZE;
}

// The two page-size components that lie in the slice plane of axis.
SbVec2s
subpage_size(const SbVec3s & pagesize, int axis)
{
  const SbVec2s size = PyxVoxelLayout::inPlane(pagesize, axis);
  return SbVec2s(valid_subpage_size(size[0]), valid_subpage_size(size[1]));
}

void
render_box_outline(const SbBox3f & box)
{
  const SbVec3f & min = box.getMin();
  const SbVec3f & max = box.getMax();
  const SbVec3f corners[8] = {
    SbVec3f(min[0], min[1], min[2]), SbVec3f(max[0], min[1], min[2]),
    SbVec3f(max[0], max[1], min[2]), SbVec3f(min[0], max[1], min[2]),
    SbVec3f(min[0], min[1], max[2]), SbVec3f(max[0], min[1], max[2]),
    SbVec3f(max[0], max[1], max[2]), SbVec3f(min[0], max[1], max[2])
  };
  static const int edges[12][2] = {
    { 0, 1 }, { 1, 2 }, { 2, 3 }, { 3, 0 },
    { 4, 5 }, { 5, 6 }, { 6, 7 }, { 7, 4 },
    { 0, 4 }, { 1, 5 }, { 2, 6 }, { 3, 7 }
  };

  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glLineWidth(2.0f);
  glColor4ub(255, 255, 255, 255);
  glBegin(GL_LINES);
  for (int i = 0; i < 12; i++) {
    glVertex3fv(corners[edges[i][0]].getValue());
    glVertex3fv(corners[edges[i][1]].getValue());
  }
  glEnd();
  glPopAttrib();
}

} // namespace

class SoOrthoSliceP {
public:
  // A cached page and the volume it was made for.
  struct CachedPage {
    uint32_t volumedataid = 0;
    std::unique_ptr<Pyx2DTexPage> page;
  };

  SoOrthoSliceP(SoOrthoSlice * master) : master(master) {}

  SbBool confirmValidInContext(SoState * state) const;
  SbBool isDrawable(SoState * state) const;
  SbPlane slicePlane(const PyxVoxelBlockElement * vbelem) const;
  SbBox3f sliceBox(const PyxVoxelBlockElement * vbelem) const;
  int pageCacheIndex(const PyxVoxelBlockElement * vbelem) const;
  Pyx2DTexPage * getPage(const PyxVolumeFrame & frame,
                         const PyxVoxelBlockElement * vbelem);
  void renderSlice(SoGLRenderAction * action, const PyxVoxelBlockElement * vbelem,
                   const SoTransferFunctionElement * tfelem);
  void pickSlice(SoRayPickAction * action, const PyxVoxelBlockElement * vbelem);

  // The fields that failed the last check, as told.
  struct Problem {
    int axis = INT_MIN;   // none told
    int32_t slice = 0;
    int count = 0;
    bool operator==(const Problem & other) const
    {
      return axis == other.axis && slice == other.slice && count == other.count;
    }
  };
  SbBool isNewProblem(const Problem & problem) const;

  std::vector<CachedPage> pages[3];
  mutable Problem reported;
  SoOrthoSlice * master;
};


// The fields fit the volume on the state. A wrong axis or slice number
// is told once for each value (and layer count), not at each of the
// traversals of every frame that find it.
SbBool
SoOrthoSliceP::confirmValidInContext(SoState * state) const
{
  const int axis = PUBLIC(this)->axis.getValue();
  if (axis < 0 || axis > 2) {
    if (this->isNewProblem({ axis, 0, 0 })) {
      SoDebugError::post("SoOrthoSliceP::confirmValidInContext",
                         "SoOrthoSlice::axis has invalid value; %d", axis);
    }
    return FALSE;
  }
  const PyxVoxelBlockElement * vbelem = PyxVoxelBlockElement::getInstance(state);
  const int count = vbelem->getVoxelCubeDimensions()[axis];
  const int32_t slice = int32_t(PUBLIC(this)->sliceNumber.getValue());
  if (slice >= 0 && slice < count) {
    this->reported = Problem();
    return TRUE;
  }
  if (this->isNewProblem({ axis, slice, count })) {
    SoDebugError::post("SoOrthoSliceP::confirmValidInContext",
                       "SoOrthoSlice::sliceNumber value %d out of range [0, %d]",
                       slice, count - 1);
  }
  return FALSE;
}

SbBool
SoOrthoSliceP::isNewProblem(const Problem & problem) const
{
  if (problem == this->reported) return FALSE;
  this->reported = problem;
  return TRUE;
}

// A volume on the state that the fields fit and that can be drawn. An
// element no data node has set (node id 0) means there is no volume at
// all: that is said nothing about, as by the other shapes.
SbBool
SoOrthoSliceP::isDrawable(SoState * state) const
{
  const PyxVoxelBlockElement * vbelem = PyxVoxelBlockElement::getInstance(state);
  if (!vbelem || vbelem->getNodeId() == 0) return FALSE;
  if (!this->confirmValidInContext(state)) return FALSE;
  return vbelem->isValidVolume();
}

// The plane through the lower face of the slice's voxel layer, its
// normal pointing to the side that survives clipping.
SbPlane
SoOrthoSliceP::slicePlane(const PyxVoxelBlockElement * vbelem) const
{
  const int axis = PUBLIC(this)->axis.getValue();
  const SbBox3f & box = vbelem->getUnitDimensionsBox();
  const SbVec3f & min = box.getMin();
  const SbVec3f & max = box.getMax();
  const float count = float(vbelem->getVoxelCubeDimensions()[axis]);
  const float slice = float(PUBLIC(this)->sliceNumber.getValue());

  SbVec3f point = box.getCenter();
  point[axis] = min[axis] + slice * ((max[axis] - min[axis]) / count);
  SbVec3f normal(0.0f, 0.0f, 0.0f);
  normal[axis] = 1.0f;
  if (PUBLIC(this)->clippingSide.getValue() == SoOrthoSlice::FRONT) normal.negate();
  return SbPlane(normal, point);
}

// The volume box flattened onto the lower face of the slice's layer.
SbBox3f
SoOrthoSliceP::sliceBox(const PyxVoxelBlockElement * vbelem) const
{
  const int axis = PUBLIC(this)->axis.getValue();
  SbBox3f box = vbelem->getUnitDimensionsBox();
  SbVec3f min = box.getMin();
  SbVec3f max = box.getMax();
  const float count = float(vbelem->getVoxelCubeDimensions()[axis]);
  const float slice = float(PUBLIC(this)->sliceNumber.getValue());
  const float depth = min[axis] + float(fabs(max[axis] - min[axis])) / count * slice;
  min[axis] = depth;
  max[axis] = depth;
  box.setBounds(min, max);
  return box;
}

// Y slices are counted from the other end while the obsolete flipped
// Y switch is on.
int
SoOrthoSliceP::pageCacheIndex(const PyxVoxelBlockElement * vbelem) const
{
  const int axis = PUBLIC(this)->axis.getValue();
  const int slice = int(PUBLIC(this)->sliceNumber.getValue());
  if (PyxUtil::flippedYAxisEnabled() && axis == SoOrthoSlice::Y) {
    return vbelem->getVoxelCubeDimensions()[1] - 1 - slice;
  }
  return slice;
}

// The cached page of the slice, made anew when there is none or the
// volume changed since it was made.
Pyx2DTexPage *
SoOrthoSliceP::getPage(const PyxVolumeFrame & frame, const PyxVoxelBlockElement * vbelem)
{
  const int axis = PUBLIC(this)->axis.getValue();
  const int index = this->pageCacheIndex(vbelem);
  const uint32_t volumedataid = uint32_t(vbelem->getNodeId());

  std::vector<CachedPage> & cache = this->pages[axis];
  if (size_t(index) >= cache.size()) cache.resize(size_t(index) + 1);
  CachedPage & entry = cache[index];
  if (entry.page && entry.volumedataid != volumedataid) entry.page.reset();
  if (!entry.page) {
    entry.page.reset(new Pyx2DTexPage(frame, axis, index, subpage_size(frame.pagesize, axis)));
    entry.volumedataid = volumedataid;
  }
  return entry.page.get();
}

void
SoOrthoSliceP::renderSlice(SoGLRenderAction * action,
                           const PyxVoxelBlockElement * vbelem,
                           const SoTransferFunctionElement * tfelem)
{
  SoState * state = action->getState();
  const SbBox3f & box = vbelem->getUnitDimensionsBox();

  SbMatrix unitcube;
  unitcube.setTransform(box.getMin() + (box.getMax() - box.getMin()) / 2.0f,
                        SbRotation::identity(), box.getMax() - box.getMin());
  SoModelMatrixElement::mult(state, PUBLIC(this), unitcube);

  const PyxRef<const PyxCLUT> clut =
    PyxCLUT::getCLUT(tfelem, PyxCLUT::AlphaUse(PUBLIC(this)->alphaUse.getValue()));
  if (!clut) return;

  SoGLLazyElement::getInstance(state)->send(state, SoLazyElement::ALL_MASK);
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDisable(GL_LIGHTING);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

  const SbBool nearest =
    PUBLIC(this)->interpolation.getValue() == SoOrthoSlice::NEAREST;
  PyxGLInterpolationElement::set(state, nearest ? GL_NEAREST : GL_LINEAR);
  const PyxVolumeFrame frame = PyxVolumeFrame::gatherState(action);
  Pyx2DTexPage * page = this->getPage(frame, vbelem);
  if (page->getPalette() != clut) page->setPalette(clut);

  SbVec3f origin, horizspan, verticalspan;
  vbelem->getPageGeometry(PUBLIC(this)->axis.getValue(),
                          int(PUBLIC(this)->sliceNumber.getValue()),
                          origin, horizspan, verticalspan);
  page->render(frame, origin, horizspan, verticalspan);

  glPopAttrib();
}

// Adds the picked point where the pick line meets the slice, when that
// lies inside the volume. Along the slice axis the voxel is the slice's
// own layer: converting the point there would round to the layer below
// as often as not, since the plane lies on the layer's lower face.
void
SoOrthoSliceP::pickSlice(SoRayPickAction * action, const PyxVoxelBlockElement * vbelem)
{
  PUBLIC(this)->computeObjectSpaceRay(action);
  const SbLine & line = action->getLine();
  const SbPlane plane = this->slicePlane(vbelem);
  SbVec3f point;
  if (!plane.intersect(line, point) || !action->isBetweenPlanes(point)) return;

  // The voxel index truncates toward zero, so points up to one voxel
  // below the box would land in the first voxels.
  if (!vbelem->getUnitDimensionsBox().intersect(point)) return;

  const int axis = PUBLIC(this)->axis.getValue();
  SbVec3s ijk = vbelem->objectCoordsToIJK(point);
  ijk[axis] = short(PUBLIC(this)->sliceNumber.getValue());
  const SbVec3s & dims = vbelem->getVoxelCubeDimensions();
  for (int i = 0; i < 3; i++) {
    if (ijk[i] < 0 || ijk[i] >= dims[i]) return;
  }

  SoPickedPoint * pp = action->addIntersection(point, TRUE);
  if (!pp) return;
  pp->setObjectNormal(plane.getNormal());
  SoOrthoSliceDetail * detail = new SoOrthoSliceDetail;
  pp->setDetail(detail, PUBLIC(this));
  detail->objectpos = point;
  detail->datapos = ijk;
  detail->value = vbelem->getVoxelValue(ijk);

  if (PyxUtil::flippedYAxisEnabled()) {
    PyxUtil::postWarningOnce(warned_flipped_pick, "SoOrthoSlice::rayPick",
                             "RayPick'ing will not be correct for SoOrthoSlice "
                             "when the obsolete PYX_USE_FLIPPED_Y_AXIS envvar "
                             "is active.");
  }
}

SO_NODE_SOURCE(SoOrthoSlice);

// Doc in superclass.
void
SoOrthoSlice::initClass(void)
{
  SO_NODE_INIT_CLASS(SoOrthoSlice, SoShape, "SoShape");

  SO_ENABLE(SoGLRenderAction, SoTransferFunctionElement);
  SO_ENABLE(SoGLRenderAction, SoGLClipPlaneElement);
  SO_ENABLE(SoGLRenderAction, SoModelMatrixElement);
  SO_ENABLE(SoGLRenderAction, SoLazyElement);
  SO_ENABLE(SoGLRenderAction, PyxGLInterpolationElement);
  // Read while the slice draws; normally the data node enables them too.
  SO_ENABLE(SoGLRenderAction, PyxPageSizeElement);
  SO_ENABLE(SoGLRenderAction, PyxPalettedTexturesElement);
  SO_ENABLE(SoGLRenderAction, PyxCompressedTexturesElement);
  SO_ENABLE(SoGLRenderAction, PyxLightingElement);

  SO_ENABLE(SoPickAction, SoTransferFunctionElement);
  SO_ENABLE(SoPickAction, SoClipPlaneElement);
  SO_ENABLE(SoCallbackAction, SoClipPlaneElement);
}

SoOrthoSlice::SoOrthoSlice(void)
{
  SO_NODE_CONSTRUCTOR(SoOrthoSlice);
  PRIVATE(this) = new SoOrthoSliceP(this);
  // Read now so that the first slice made fixes the switch.
  (void)PyxUtil::debugOrthoSliceEnabled();

  SO_NODE_DEFINE_ENUM_VALUE(Axis, X);
  SO_NODE_DEFINE_ENUM_VALUE(Axis, Y);
  SO_NODE_DEFINE_ENUM_VALUE(Axis, Z);
  SO_NODE_DEFINE_ENUM_VALUE(Interpolation, NEAREST);
  SO_NODE_DEFINE_ENUM_VALUE(Interpolation, LINEAR);
  SO_NODE_DEFINE_ENUM_VALUE(AlphaUse, ALPHA_AS_IS);
  SO_NODE_DEFINE_ENUM_VALUE(AlphaUse, ALPHA_OPAQUE);
  SO_NODE_DEFINE_ENUM_VALUE(AlphaUse, ALPHA_BINARY);
  SO_NODE_DEFINE_ENUM_VALUE(ClippingSide, FRONT);
  SO_NODE_DEFINE_ENUM_VALUE(ClippingSide, BACK);

  SO_NODE_ADD_FIELD(sliceNumber, (0));
  SO_NODE_ADD_FIELD(axis, (Z));
  SO_NODE_SET_SF_ENUM_TYPE(axis, Axis);
  SO_NODE_ADD_FIELD(interpolation, (LINEAR));
  SO_NODE_SET_SF_ENUM_TYPE(interpolation, Interpolation);
  SO_NODE_ADD_FIELD(alphaUse, (ALPHA_BINARY));
  SO_NODE_SET_SF_ENUM_TYPE(alphaUse, AlphaUse);
  SO_NODE_ADD_FIELD(clippingSide, (BACK));
  SO_NODE_SET_SF_ENUM_TYPE(clippingSide, ClippingSide);
  SO_NODE_ADD_FIELD(clipping, (FALSE));
  SO_NODE_ADD_FIELD(alternateRep, (NULL));
}

SoOrthoSlice::~SoOrthoSlice()
{
  delete PRIVATE(this);
}

/*!
  A clipping slice changes the state seen by the nodes after it.
*/
SbBool
SoOrthoSlice::affectsState(void) const
{
  return this->clipping.getValue();
}

/*!
  Adds the slice's clip plane to the state when \c clipping is on.
*/
void
SoOrthoSlice::doAction(SoAction * action)
{
  if (!this->clipping.getValue()) return;
  SoState * state = action->getState();
  const PyxVoxelBlockElement * vbelem = PyxVoxelBlockElement::getInstance(state);
  if (!vbelem || !vbelem->isValidVolume()) return;
  if (!state->isElementEnabled(SoClipPlaneElement::getClassStackIndex())) return;
  SoClipPlaneElement::add(state, this, PRIVATE(this)->slicePlane(vbelem));
}

/*!
  Queues the slice to be drawn after the opaque scene, and draws it when
  the render action renders its delayed paths. The clip plane, when
  \c clipping is on, takes effect in both passes.
*/
void
SoOrthoSlice::GLRender(SoGLRenderAction * action)
{
  PyxGlobalRenderLock lock;
  SoState * state = action->getState();
  if (!PRIVATE(this)->isDrawable(state)) return;

  if (PyxUtil::deferToDelayedPass(action)) {
    this->doAction(action);
    return;
  }

  const SoTransferFunctionElement * tfelem = SoTransferFunctionElement::getInstance(state);
  if (!tfelem || !tfelem->getTransferFunction()) {
    PyxUtil::postWarningOnce(warned_no_transferfunction, "SoOrthoSlice::GLRender",
                             "No SoTransferFunction in scene graph before "
                             "SoOrthoSlice node -- rendering aborted.");
    this->doAction(action);
    return;
  }

  const PyxVoxelBlockElement * vbelem = PyxVoxelBlockElement::getInstance(state);
  state->push();
  SoCacheElement::invalidate(state);
  if (PyxUtil::debugOrthoSliceEnabled()) {
    render_box_outline(PRIVATE(this)->sliceBox(vbelem));
  }
  PyxOutOfMemory::guardDrawing(state, "SoOrthoSlice::GLRender", [&]() {
    PRIVATE(this)->renderSlice(action, vbelem, tfelem);
  });
  state->pop();

  this->doAction(action);
}

/*!
  Picks the voxel where the pick line meets the slice. Fully
  transparent voxels are picked too.
*/
void
SoOrthoSlice::rayPick(SoRayPickAction * action)
{
  if (!this->shouldRayPick(action)) return;
  SoState * state = action->getState();
  if (!PRIVATE(this)->isDrawable(state)) return;
  PRIVATE(this)->pickSlice(action, PyxVoxelBlockElement::getInstance(state));
  this->doAction(action);
}

/*!
  Collects no primitives of its own; with \c clipping on, the clip plane
  is on the state for the nodes after the slice, as for a clip-plane
  node, so that what collects their primitives can clip them.
*/
void
SoOrthoSlice::callback(SoCallbackAction * action)
{
  inherited::callback(action);
  this->doAction(action);
}

/*!
  The slice's voxel layer: the volume box, flat along \c axis.
*/
void
SoOrthoSlice::computeBBox(SoAction * action, SbBox3f & box, SbVec3f & center)
{
  SoState * state = action->getState();
  if (!PRIVATE(this)->isDrawable(state)) return;
  const SbBox3f slicebox =
    PRIVATE(this)->sliceBox(PyxVoxelBlockElement::getInstance(state));
  box.extendBy(slicebox);
  center = slicebox.getCenter();
}

/*!
  The slice produces no primitives.
*/
void
SoOrthoSlice::generatePrimitives(SoAction * action)
{
}

/*!
  Writes the node; \c alternateRep is written but has no effect, which
  is said once per write.
*/
void
SoOrthoSlice::write(SoWriteAction * action)
{
  if (this->alternateRep.getValue() &&
      action->getOutput()->getStage() == SoOutput::WRITE) {
    PyxUtil::warnAlternateRepIgnored("SoOrthoSlice::write");
  }
  inherited::write(action);
}

// Doc in superclass.
SbBool
SoOrthoSlice::readInstance(SoInput * in, unsigned short flags)
{
  const SbBool ok = inherited::readInstance(in, flags);
  if (this->alternateRep.getValue()) {
    PyxUtil::warnAlternateRepIgnored("SoOrthoSlice::readInstance");
  }
  return ok;
}

#undef PRIVATE
#undef PUBLIC
