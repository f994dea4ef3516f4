/*
 * Turns the box of a Coin dragger into a crop of whole voxels. During a drag, snapped() reads the
 * dragger's fields and dragged() hands the result to the VolumeCut; when the drag ends,
 * placeDragger() fits the box to that crop. The crop is kept only in the VolumeCut, held by
 * reference, so the cut must outlive this object.
 */
#include "CropBox.h"

#include <algorithm>
#include <cmath>

#include <Inventor/draggers/SoTabBoxDragger.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoSwitch.h>

#include "VolumeCut.h"

namespace orvane_view {

namespace {

// Of the box's diagonal: the box stays clear of the volume's faces in
// depth, and the crop it stands for stays put.
const float MARGIN = 0.002f;

} // namespace

CropBox::CropBox(SoSeparator * root, orvane_tools::VolumeCut & cut, const SbVec3s & dimensions)
  : cut(cut), dimensions(dimensions)
{
  const SbBox3f & box = cut.getBox();
  this->margin = MARGIN * (box.getMax() - box.getMin()).length();
  this->group = new SoSwitch;
  // Its own reference keeps the group and the dragger alive here even if `root` drops them.
  this->group->ref();
  this->group->whichChild = SO_SWITCH_NONE;
  this->dragger = new SoTabBoxDragger;
  this->dragger->addValueChangedCallback(&CropBox::dragged, this);
  this->dragger->addFinishCallback(&CropBox::finished, this);
  SoSeparator * holder = new SoSeparator;
  holder->addChild(this->dragger);
  this->group->addChild(holder);
  this->placeDragger(cut.getCrop());
  root->addChild(this->group);
}

CropBox::~CropBox()
{
  // `root` may hold the dragger beyond this object's life, so the callbacks with their pointer to
  // it must go first.
  this->dragger->removeValueChangedCallback(&CropBox::dragged, this);
  this->dragger->removeFinishCallback(&CropBox::finished, this);
  this->group->unref();
}

void
CropBox::setShown(bool shown)
{
  this->group->whichChild = shown ? SO_SWITCH_ALL : SO_SWITCH_NONE;
}

bool
CropBox::isShown(void) const
{
  return this->group->whichChild.getValue() == SO_SWITCH_ALL;
}

void
CropBox::voxels(int first[3], int last[3]) const
{
  const SbBox3f & box = this->cut.getBox();
  const SbBox3f & crop = this->cut.getCrop();
  for (int axis = 0; axis < 3; axis++) {
    const float voxel = (box.getMax()[axis] - box.getMin()[axis]) / float(this->dimensions[axis]);
    first[axis] = int(std::lround((crop.getMin()[axis] - box.getMin()[axis]) / voxel));
    // The crop's high face lies on the far side of its last voxel, hence the 1 taken off: with
    // voxels 2 wide from 0, a crop from 22 to 42 gives 11 and 20.
    last[axis] = int(std::lround((crop.getMax()[axis] - box.getMin()[axis]) / voxel)) - 1;
  }
}

std::string
CropBox::text(void) const
{
  int first[3], last[3];
  this->voxels(first, last);
  std::string text = "crop: voxels ";
  for (int axis = 0; axis < 3; axis++) {
    text += (axis ? "," : "") + std::to_string(first[axis]) + ":" + std::to_string(last[axis]);
  }
  return text;
}

// The dragger's box is its cube from -1 to 1, scaled and moved.
SbBox3f
CropBox::snapped(void) const
{
  const SbVec3f centre = this->dragger->translation.getValue();
  const SbVec3f half = this->dragger->scaleFactor.getValue();
  const SbBox3f & box = this->cut.getBox();
  SbVec3f low, high;
  for (int axis = 0; axis < 3; axis++) {
    const int count = this->dimensions[axis];
    const float voxel = (box.getMax()[axis] - box.getMin()[axis]) / float(count);
    // Takes off the margin that placeDragger() added, or each drag would start from a larger crop.
    const float reach = std::fabs(half[axis]) - this->margin;
    const float from = (centre[axis] - reach - box.getMin()[axis]) / voxel;
    const float to = (centre[axis] + reach - box.getMin()[axis]) / voxel;
    // With 50 voxels 2 wide from 0, centre 31.4 and reach 10, the faces at 21.4 and 41.4 round to
    // 11 and 21: the crop runs from 22 to 42.
    const int first = std::max(0, std::min(count - 1, int(std::lround(from))));
    // At least one voxel stays, even if the box is squeezed flat; `first` is at most count - 1, so
    // this still fits the volume.
    const int end = std::max(first + 1, std::min(count, int(std::lround(to))));
    low[axis] = box.getMin()[axis] + voxel * float(first);
    high[axis] = box.getMin()[axis] + voxel * float(end);
  }
  return SbBox3f(low, high);
}

void
CropBox::placeDragger(const SbBox3f & crop)
{
  // Writing the dragger's fields can call dragged() at once, which must not read a half-placed box
  // as the user's.
  this->placing = true;
  SbVec3f half = (crop.getMax() - crop.getMin()) / 2.0f;
  for (int axis = 0; axis < 3; axis++) half[axis] += this->margin;
  const SbVec3f centre = (crop.getMin() + crop.getMax()) / 2.0f;
  if (this->dragger->translation.getValue() != centre) this->dragger->translation = centre;
  if (this->dragger->scaleFactor.getValue() != half) this->dragger->scaleFactor = half;
  this->placing = false;
}

void
CropBox::dragged(void * box, SoDragger *)
{
  CropBox * self = static_cast<CropBox *>(box);
  if (self->placing) return;
  const SbBox3f crop = self->snapped();
  // Movement within the same voxels ends here, so nothing is updated until a face reaches another
  // layer.
  if (crop == self->cut.getCrop()) return;
  self->cut.setCrop(crop);
  if (self->changed) self->changed();
}

void
CropBox::finished(void * box, SoDragger *)
{
  CropBox * self = static_cast<CropBox *>(box);
  self->placeDragger(self->cut.getCrop());
}

} // namespace orvane_view
