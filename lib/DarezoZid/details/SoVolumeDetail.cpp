/*!
  \class SoVolumeDetail SoVolumeDetail.h DarezoZid/details/SoVolumeDetail.h
  \brief The voxel profile along a pick ray through a volume.

  A ray pick on a volume shape hands out a detail of this kind (more
  exactly SoVolumeRenderDetail or SoVolumeSkinDetail, so that the
  application can tell which kind of shape was picked). It lists, in
  ray order, every voxel the pick ray passes through between the
  action's near and far planes: the point where the ray entered the
  voxel, the voxel's index, its value reduced to 8 bits (the high byte
  of a 16-bit voxel) and the colour the current transfer function gives
  that value. The picked point itself lies at the first voxel whose
  colour is not fully transparent.
*/

#include <DarezoZid/details/SoVolumeDetail.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include <Inventor/SoPath.h>
#include <Inventor/SoPickedPoint.h>
#include <Inventor/actions/SoRayPickAction.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/errors/SoDebugError.h>
#include <Inventor/lists/SbList.h>
#include <Inventor/misc/SoState.h>
#include <Inventor/nodes/SoNode.h>

#include <DarezoZid/elements/PyxVoxelBlockElement.h>
#include <DarezoZid/elements/SoTransferFunctionElement.h>

#include "DarezoZid/misc/PyxCLUT.h"
#include "DarezoZid/misc/PyxRef.h"
#include "DarezoZid/misc/PyxUtil.h"
#include "DarezoZid/misc/PyxVoxelLayout.h"

namespace {

// One voxel entered by the ray.
struct VoxelInfo {
  SbVec3f objectcoord;
  SbVec3s voxelindex;
  uint32_t voxelvalue;
  uint8_t rgba[4];
};

// Marks voxels touched by debug ray picks; the low bits alternate the
// marker so that neighbouring voxels stay apart.
uint8_t raypick_mark_counter = 0;

} // namespace

class SoVolumeDetailP {
public:
  SoVolumeDetailP(void) : attached(FALSE) {}

  // The first four records live inside the list itself.
  SbList<VoxelInfo> voxelinfolist;
  SbBool attached;
};

#define PRIVATE(obj) ((obj)->pimpl)

SO_DETAIL_SOURCE(SoVolumeDetail);

namespace {

// The ray walk: steps through the segment between two object points
// at least twice per smallest voxel size and records each new voxel.
class VolumeRayWalk {
public:
  VolumeRayWalk(SoRayPickAction * action,
                const PyxVoxelBlockElement * voxelblock,
                const SoTransferFunctionElement * transferfunction,
                SbList<VoxelInfo> & profile)
    : action(action), voxelblock(voxelblock),
      transferfunction(transferfunction), profile(profile),
      pickedpoint(NULL), marked(FALSE) {}

  // Returns the picked point added at the first visible voxel, or NULL.
  SoPickedPoint * walk(const SbVec3f & start, const SbVec3f & end);

private:
  uint32_t stepCount(const SbVec3f & rayvec) const;
  // FALSE when the walk must stop.
  SbBool visit(const SbVec3f & point, SbVec3s & lastijk);
  SbBool inside(const SbVec3s & ijk) const;
  void lookup(uint32_t value, uint8_t rgba[4]);
  void markVoxel(const SbVec3s & ijk);
  void touchDataNode(void) const;

  SoRayPickAction * action;
  const PyxVoxelBlockElement * voxelblock;
  const SoTransferFunctionElement * transferfunction;
  SbList<VoxelInfo> & profile;
  PyxRef<const PyxCLUT> clut;
  SoPickedPoint * pickedpoint;
  SbBool marked;
};

// The walk takes n steps of half the smallest voxel size, n =
// floor(length / smallest + 1). A flat or degenerate box, a length
// that is not finite or voxels below the float resolution must not
// make it run away: the count is computed in double and bounded so
// that each step still advances less than an eighth of a voxel along
// every axis (the segment crosses at most dx + dy + dz voxels). 0 means
// there is nothing to walk.
uint32_t
VolumeRayWalk::stepCount(const SbVec3f & rayvec) const
{
  const SbBox3f & box = this->voxelblock->getUnitDimensionsBox();
  const SbVec3s & dims = this->voxelblock->getVoxelCubeDimensions();
  SbVec3f size = box.getMax() - box.getMin();
  double smallest = HUGE_VAL;
  for (int axis = 0; axis < 3; axis++) {
    smallest = std::min(smallest, double(size[axis]) / double(dims[axis]));
  }
  if (!std::isfinite(smallest) || !(smallest > 0.0)) return 0;

  const double length = std::sqrt(double(rayvec[0]) * rayvec[0] +
                                  double(rayvec[1]) * rayvec[1] +
                                  double(rayvec[2]) * rayvec[2]);
  if (!std::isfinite(length)) return 0;

  const double steps = std::floor(length / smallest + 1.0);
  const double bound = 4.0 * (double(dims[0]) + dims[1] + dims[2]);
  return uint32_t(std::min(steps, bound));
}

SoPickedPoint *
VolumeRayWalk::walk(const SbVec3f & start, const SbVec3f & end)
{
  const SbVec3f rayvec = end - start;
  const uint32_t n = this->stepCount(rayvec);
  SbVec3s lastijk(-1, -1, -1);

  // Sample i lies at start + rayvec * i / (2n), for all i with the
  // sample closer to start than end is: i < 2n.
  const double samples = 2.0 * double(n);
  for (uint32_t i = 0; double(i) < samples; i++) {
    const SbVec3f point = start + rayvec * float(double(i) / samples);
    if (!this->visit(point, lastijk)) break;
  }

  if (this->marked && this->pickedpoint) this->touchDataNode();
  return this->pickedpoint;
}

SbBool
VolumeRayWalk::inside(const SbVec3s & ijk) const
{
  const SbVec3s & dims = this->voxelblock->getVoxelCubeDimensions();
  for (int axis = 0; axis < 3; axis++) {
    if (ijk[axis] < 0 || ijk[axis] >= dims[axis]) return FALSE;
  }
  return TRUE;
}

SbBool
VolumeRayWalk::visit(const SbVec3f & point, SbVec3s & lastijk)
{
  if (!this->action->isBetweenPlanes(point)) return TRUE;

  const SbVec3s ijk = this->voxelblock->objectCoordsToIJK(point);
  if (!this->inside(ijk) || ijk == lastijk) return TRUE;

  if (PyxUtil::rayPickDebugEnabled()) {
    SoDebugError::postInfo("SoVolumeDetail::setDetails",
                           "ray touched new voxel ijk=<%d, %d, %d>",
                           ijk[0], ijk[1], ijk[2]);
  }

  VoxelInfo info;
  info.objectcoord = point;
  info.voxelindex = ijk;
  const unsigned int bytesprvoxel = this->voxelblock->getBytesPrVoxel();
  info.voxelvalue =
    this->voxelblock->getVoxelValue(ijk) >> (bytesprvoxel * 8 - 8);
  this->lookup(info.voxelvalue, info.rgba);

  if (!this->pickedpoint && info.rgba[3] != 0) {
    this->pickedpoint = this->action->addIntersection(point, TRUE);
    if (!this->pickedpoint) return FALSE;
  }

  if (PyxUtil::rayPickDebugEnabled()) this->markVoxel(ijk);

  this->profile.append(info);
  lastijk = ijk;
  return TRUE;
}

// A value beyond a short explicit colour map reads as transparent black.
void
VolumeRayWalk::lookup(uint32_t value, uint8_t rgba[4])
{
  if (!this->clut) {
    this->clut = PyxCLUT::getCLUT(this->transferfunction, PyxCLUT::ALPHA_AS_IS);
    if (!this->clut) {
      rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0;
      return;
    }
  }
  this->clut->lookupRGBA(value, rgba);
}

// Debug aid: writes a marker into the voxel itself so that the next
// render shows which voxels the ray went through.
void
VolumeRayWalk::markVoxel(const SbVec3s & ijk)
{
  const SbVec3s & dims = this->voxelblock->getVoxelCubeDimensions();
  const uint8_t marker = uint8_t(255 - (raypick_mark_counter & 2));
  raypick_mark_counter++;

  uint8_t * voxels = const_cast<uint8_t *>(this->voxelblock->getVoxels());
  PyxVoxelLayout::write(voxels, PyxVoxelLayout::index(ijk, dims),
                        this->voxelblock->getBytesPrVoxel(), marker);
  this->marked = TRUE;
}

// The data node is not on the picked point's path (it precedes the
// shape as a sibling), so it is found below the path's head as the
// node that set the voxel-block element.
void
VolumeRayWalk::touchDataNode(void) const
{
  const SoType datatype = SoType::fromName("SoVolumeData");
  const SoPath * path = this->pickedpoint->getPath();
  if (datatype == SoType::badType() || !path || !path->getHead()) return;

  SoSearchAction search;
  search.setType(datatype);
  search.setInterest(SoSearchAction::ALL);
  search.setSearchingAll(TRUE);
  search.apply(path->getHead());

  const SoPathList & found = search.getPaths();
  for (int i = 0; i < found.getLength(); i++) {
    SoNode * node = found[i]->getTail();
    if (node->getNodeId() == this->voxelblock->getNodeId()) {
      node->touch();
      return;
    }
  }
}

} // namespace

// Doc in superclass.
void
SoVolumeDetail::initClass(void)
{
  SO_DETAIL_INIT_CLASS(SoVolumeDetail, SoDetail);
}

SoVolumeDetail::SoVolumeDetail(void)
{
  assert(SoVolumeDetail::getClassTypeId() != SoType::badType() &&
         "you forgot init()!");
  PRIVATE(this) = new SoVolumeDetailP;
}

/*!
  Copies the profile; the copy is not attached to any picked point.
*/
SoVolumeDetail::SoVolumeDetail(const SoVolumeDetail & other)
  : SoDetail(other)
{
  PRIVATE(this) = new SoVolumeDetailP;
  PRIVATE(this)->voxelinfolist = PRIVATE(&other)->voxelinfolist;
}

SoVolumeDetail &
SoVolumeDetail::operator=(const SoVolumeDetail & other)
{
  if (this != &other) {
    PRIVATE(this)->voxelinfolist = PRIVATE(&other)->voxelinfolist;
  }
  return *this;
}

SoVolumeDetail::~SoVolumeDetail()
{
  delete PRIVATE(this);
}

/*!
  A new SoVolumeDetail with a copy of the profile, also when called on
  one of the subclasses.
*/
SoDetail *
SoVolumeDetail::copy(void) const
{
  return new SoVolumeDetail(*this);
}

/*!
  Walks the segment from \a raystart to \a rayend (object space,
  normally where the pick line enters and leaves the volume box)
  through the current volume of \a state and fills the profile. At the
  first voxel whose colour is not fully transparent a picked point is
  added to the state's ray-pick action and this detail is attached to
  it for \a caller; the picked point then owns the detail. Whether that
  happened tells isAttached(); an unattached detail stays with the
  caller.

  Without a valid volume or without a transfer function on the state
  nothing is walked and no point is added.
*/
void
SoVolumeDetail::setDetails(const SbVec3f & raystart, const SbVec3f & rayend,
                           SoState * state, SoNode * caller)
{
  PRIVATE(this)->voxelinfolist.truncate(0);
  PRIVATE(this)->attached = FALSE;

  SoAction * action = state->getAction();
  if (!action->isOfType(SoRayPickAction::getClassTypeId())) return;

  const PyxVoxelBlockElement * voxelblock = PyxVoxelBlockElement::getInstance(state);
  if (!voxelblock || !voxelblock->isValidVolume()) return;

  if (!state->isElementEnabled(SoTransferFunctionElement::getClassStackIndex())) return;
  const SoTransferFunctionElement * transferfunction =
    SoTransferFunctionElement::getInstance(state);
  if (!transferfunction || !transferfunction->getTransferFunction()) return;

  VolumeRayWalk walk(static_cast<SoRayPickAction *>(action), voxelblock,
                     transferfunction, PRIVATE(this)->voxelinfolist);
  SoPickedPoint * pickedpoint = walk.walk(raystart, rayend);
  if (pickedpoint) {
    pickedpoint->setDetail(this, caller);
    PRIVATE(this)->attached = TRUE;
  }
}

/*!
  TRUE when the last setDetails() attached this detail to a picked
  point, which then owns and deletes it.
*/
SbBool
SoVolumeDetail::isAttached(void) const
{
  return PRIVATE(this)->attached;
}

/*!
  The object coordinates of the first and the last profile record.
  With a single record both are that record's; with an empty profile
  both are (0, 0, 0).
*/
void
SoVolumeDetail::getProfileObjectPos(SbVec3f profile[2]) const
{
  const SbList<VoxelInfo> & list = PRIVATE(this)->voxelinfolist;
  const int count = list.getLength();
  if (count == 0) {
    profile[0].setValue(0.0f, 0.0f, 0.0f);
    profile[1].setValue(0.0f, 0.0f, 0.0f);
    return;
  }
  profile[0] = list[0].objectcoord;
  profile[1] = list[count - 1].objectcoord;
}

/*!
  The number of profile records. When \a profile is given, it also
  receives the voxel indices of the first and the last record (both the
  same with one record, (0, 0, 0) with none).
*/
int
SoVolumeDetail::getProfileDataPos(SbVec3s profile[2]) const
{
  const SbList<VoxelInfo> & list = PRIVATE(this)->voxelinfolist;
  const int count = list.getLength();
  if (profile) {
    if (count == 0) {
      profile[0].setValue(0, 0, 0);
      profile[1].setValue(0, 0, 0);
    }
    else {
      profile[0] = list[0].voxelindex;
      profile[1] = list[count - 1].voxelindex;
    }
  }
  return count;
}

/*!
  The 8-bit value of profile record \a index, and optionally its voxel
  index and object coordinate. An index outside the profile returns 0
  and fills nothing. \a flag is not used.
*/
uint32_t
SoVolumeDetail::getProfileValue(int index, SbVec3s * voxelpos,
                                SbVec3f * objectpos, SbBool flag) const
{
  const SbList<VoxelInfo> & list = PRIVATE(this)->voxelinfolist;
  if (index < 0 || index >= list.getLength()) return 0;
  const VoxelInfo & info = list[index];
  if (voxelpos) *voxelpos = info.voxelindex;
  if (objectpos) *objectpos = info.objectcoord;
  return info.voxelvalue;
}

/*!
  Finds the first profile record whose colour is not fully transparent,
  the voxel of the picked point. Returns FALSE and fills nothing when
  there is none. \a flag is not used.
*/
SbBool
SoVolumeDetail::getFirstNonTransparentValue(uint32_t * value, SbVec3s * voxelpos,
                                            SbVec3f * objectpos, SbBool flag) const
{
  const SbList<VoxelInfo> & list = PRIVATE(this)->voxelinfolist;
  for (int i = 0; i < list.getLength(); i++) {
    const VoxelInfo & info = list[i];
    if (info.rgba[3] == 0) continue;
    if (value) *value = info.voxelvalue;
    if (voxelpos) *voxelpos = info.voxelindex;
    if (objectpos) *objectpos = info.objectcoord;
    return TRUE;
  }
  return FALSE;
}

#undef PRIVATE
