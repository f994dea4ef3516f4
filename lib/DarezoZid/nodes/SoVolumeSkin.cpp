/*!
  \class SoVolumeSkin SoVolumeSkin.h DarezoZid/nodes/SoVolumeSkin.h
  \brief Draws the six outer faces of the current volume.

  The skin shows the boundary voxel layers of the volume set by the
  preceding SoVolumeData, coloured through the current
  SoTransferFunction, so that the volume looks like a solid block. Each
  face is drawn as an SoOrthoSlice of the outermost layer along its
  axis; the faces are drawn after the opaque geometry of the scene (as
  a delayed path), the farthest first, so that semi-transparent faces
  show the ones behind them.

  A ray pick through the volume yields a picked point at the first
  voxel along the ray whose colour is not fully transparent, inside the
  volume as well as on its faces; it carries an SoVolumeSkinDetail
  with the voxel profile along the whole ray.

  \verbatim
  FILE FORMAT/DEFAULTS:
    VolumeSkin {
      interpolation LINEAR
    }
  \endverbatim
*/

/*!
  \var SoSFEnum SoVolumeSkin::interpolation
  Texture filtering of the faces: \c NEAREST or \c LINEAR (default).
*/

#include <DarezoZid/nodes/SoVolumeSkin.h>

#include <algorithm>
#include <cassert>

#include <Inventor/SbMatrix.h>
#include <Inventor/SbPlane.h>
#include <Inventor/SbViewVolume.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/actions/SoRayPickAction.h>
#include <Inventor/elements/SoModelMatrixElement.h>
#include <Inventor/elements/SoViewVolumeElement.h>
#include <Inventor/misc/SoState.h>

#include <DarezoZid/details/SoVolumeSkinDetail.h>
#include <DarezoZid/elements/PyxVoxelBlockElement.h>
#include <DarezoZid/elements/SoTransferFunctionElement.h>
#include <DarezoZid/nodes/SoOrthoSlice.h>

#include "DarezoZid/misc/PyxGlobalRenderLock.h"
#include "DarezoZid/misc/PyxLineBoxIntersection.h"
#include "DarezoZid/misc/PyxUtil.h"

#define PRIVATE(obj) ((obj)->pimpl)
#define PUBLIC(obj) ((obj)->master)

namespace {

const int NUM_FACES = 6;

// The axis of each face, in the order the faces are made; even entries
// are the far layers (count - 1), odd entries layer 0.
const int FACE_AXES[NUM_FACES] = {
  SoOrthoSlice::Y, SoOrthoSlice::Y,
  SoOrthoSlice::X, SoOrthoSlice::X,
  SoOrthoSlice::Z, SoOrthoSlice::Z
};

SbBool
isFarFace(int face)
{
  return (face % 2) == 0;
}

} // namespace

class SoVolumeSkinP {
public:
  struct Face {
    SoOrthoSlice * slice;
    float sortkey;
  };

  SoVolumeSkinP(SoVolumeSkin * master)
    : setup(FALSE), appliedinterpolation(-1), facedims(0, 0, 0), master(master) {}
  ~SoVolumeSkinP();

  void makeFaces(const SbVec3s & dims);
  void fitFacesTo(const SbVec3s & dims);
  void applyInterpolation(void);
  void sortFarToNear(SoGLRenderAction * action);

  // In the order of FACE_AXES; drawn in drawingorder.
  Face faces[NUM_FACES];
  int drawingorder[NUM_FACES];
  SbBool setup;
  int appliedinterpolation;
  // The voxel counts the far faces were placed for.
  SbVec3s facedims;
  SoVolumeSkin * master;
};

SoVolumeSkinP::~SoVolumeSkinP()
{
  if (!this->setup) return;
  for (int i = 0; i < NUM_FACES; i++) this->faces[i].slice->unref();
}

void
SoVolumeSkinP::makeFaces(const SbVec3s & dims)
{
  for (int i = 0; i < NUM_FACES; i++) {
    SoOrthoSlice * slice = new SoOrthoSlice;
    slice->ref();
    slice->axis = FACE_AXES[i];
    this->faces[i].slice = slice;
    this->faces[i].sortkey = 0.0f;
  }
  this->setup = TRUE;
  this->appliedinterpolation = -1;
  this->fitFacesTo(dims);
}

// The far faces follow the volume's size, so that a volume that grew
// or shrank still shows its boundary layers. The near faces are layer 0
// whatever the size.
void
SoVolumeSkinP::fitFacesTo(const SbVec3s & dims)
{
  if (dims == this->facedims) return;
  for (int i = 0; i < NUM_FACES; i++) {
    const int axis = FACE_AXES[i];
    const uint32_t layer = isFarFace(i) ? uint32_t(dims[axis] - 1) : 0u;
    SoSFUInt32 & slicenumber = this->faces[i].slice->sliceNumber;
    if (slicenumber.getValue() != layer) slicenumber = layer;
  }
  this->facedims = dims;
}

void
SoVolumeSkinP::applyInterpolation(void)
{
  const int interpolation =
    PUBLIC(this)->interpolation.getValue() == SoVolumeSkin::LINEAR ?
    SoOrthoSlice::LINEAR : SoOrthoSlice::NEAREST;
  if (interpolation == this->appliedinterpolation) return;
  for (int i = 0; i < NUM_FACES; i++) {
    this->faces[i].slice->interpolation = interpolation;
  }
  this->appliedinterpolation = interpolation;
}

// Orders the faces by the distance of their centres (in world space)
// from the eye plane, farthest first: the plane's normal points back
// at the viewer, so the farthest face has the smallest distance.
void
SoVolumeSkinP::sortFarToNear(SoGLRenderAction * action)
{
  SoState * state = action->getState();
  const SbPlane eyeplane = SoViewVolumeElement::get(state).getPlane(0.0f);
  const SbMatrix & modelmatrix = SoModelMatrixElement::get(state);

  for (int i = 0; i < NUM_FACES; i++) {
    SbBox3f box;
    SbVec3f centre(0.0f, 0.0f, 0.0f);
    this->faces[i].slice->computeBBox(action, box, centre);
    SbVec3f worldcentre;
    modelmatrix.multVecMatrix(centre, worldcentre);
    this->faces[i].sortkey = eyeplane.getDistance(worldcentre);
  }
  for (int i = 0; i < NUM_FACES; i++) this->drawingorder[i] = i;
  std::sort(this->drawingorder, this->drawingorder + NUM_FACES,
            [this](int a, int b) { return this->faces[a].sortkey < this->faces[b].sortkey; });
}

SO_NODE_SOURCE(SoVolumeSkin);

// Doc in superclass.
void
SoVolumeSkin::initClass(void)
{
  SO_NODE_INIT_CLASS(SoVolumeSkin, SoShape, "SoShape");
  // The pick walk colours its profile through the transfer function.
  SO_ENABLE(SoRayPickAction, SoTransferFunctionElement);
}

SoVolumeSkin::SoVolumeSkin(void)
{
  SO_NODE_CONSTRUCTOR(SoVolumeSkin);
  PRIVATE(this) = new SoVolumeSkinP(this);

  SO_NODE_DEFINE_ENUM_VALUE(Interpolation, NEAREST);
  SO_NODE_DEFINE_ENUM_VALUE(Interpolation, LINEAR);
  SO_NODE_ADD_FIELD(interpolation, (LINEAR));
  SO_NODE_SET_SF_ENUM_TYPE(interpolation, Interpolation);
}

SoVolumeSkin::~SoVolumeSkin()
{
  delete PRIVATE(this);
}

/*!
  Queues the skin to be drawn after the opaque scene, and draws its six
  faces, farthest first, when the render action renders its delayed
  paths. Nothing is drawn until a valid volume precedes the node.
*/
void
SoVolumeSkin::GLRender(SoGLRenderAction * action)
{
  PyxGlobalRenderLock lock;
  if (!this->shouldGLRender(action)) return;
  SoState * state = action->getState();

  if (PyxUtil::deferToDelayedPass(action)) return;

  const PyxVoxelBlockElement * voxelblock = PyxVoxelBlockElement::getInstance(state);
  if (!voxelblock || !voxelblock->isValidVolume()) return;
  const SbVec3s & dims = voxelblock->getVoxelCubeDimensions();

  if (!PRIVATE(this)->setup) PRIVATE(this)->makeFaces(dims);
  PRIVATE(this)->fitFacesTo(dims);
  PRIVATE(this)->applyInterpolation();
  PRIVATE(this)->sortFarToNear(action);

  // Rendering delayed paths, each face draws at once, taking the render
  // lock again on this thread.
  for (int i = 0; i < NUM_FACES; i++) {
    PRIVATE(this)->faces[PRIVATE(this)->drawingorder[i]].slice->GLRender(action);
  }
}

/*!
  Picks the first voxel along the ray whose colour is not fully
  transparent, and reports the voxels along the whole ray through the
  volume in an SoVolumeSkinDetail.
*/
void
SoVolumeSkin::rayPick(SoRayPickAction * action)
{
  if (!this->shouldRayPick(action)) return;
  this->computeObjectSpaceRay(action);

  SbVec3f entry, exit;
  if (!PyxLineBoxIntersection::intersect(action, entry, exit)) return;
  SoVolumeSkinDetail * detail = new SoVolumeSkinDetail;
  detail->setDetails(entry, exit, action->getState(), this);
  if (!detail->isAttached()) delete detail;
}

/*!
  The volume box, whatever the faces show.
*/
void
SoVolumeSkin::computeBBox(SoAction * action, SbBox3f & box, SbVec3f & center)
{
  PyxUtil::extendByVolumeBox(action->getState(), box, center);
}

/*!
  The skin produces no primitives.
*/
void
SoVolumeSkin::generatePrimitives(SoAction * action)
{
}

#undef PRIVATE
#undef PUBLIC
