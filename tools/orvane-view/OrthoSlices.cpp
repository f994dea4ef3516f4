/*
 * Puts a slice node for each axis under one switch, whose value alone says whether they are shown.
 * Each slice's layer is kept only in its node's field; move() goes through setIndex(), which holds
 * it inside the volume.
 */
#include "OrthoSlices.h"

#include <algorithm>

#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoSwitch.h>

#include <DarezoZid/nodes/SoOrthoSlice.h>

namespace orvane_view {

OrthoSlices::OrthoSlices(SoSeparator * root, const SbVec3s & dimensions)
  : dimensions(dimensions)
{
  this->group = new SoSwitch;
  // The slices are children of the group, so this one reference keeps the pointers in `slices`
  // valid too.
  this->group->ref();
  this->group->whichChild = SO_SWITCH_NONE;
  for (int axis = 0; axis < 3; axis++) {
    SoOrthoSlice * slice = new SoOrthoSlice;
    slice->axis = axis;
    // Starts at the middle layer: 150 of 301.
    slice->sliceNumber = uint32_t(std::max(0, dimensions[axis] / 2));
    slice->alphaUse = SoOrthoSlice::ALPHA_OPAQUE;
    this->slices[axis] = slice;
    SoSeparator * holder = new SoSeparator;
    holder->addChild(slice);
    this->group->addChild(holder);
  }
  root->addChild(this->group);
}

OrthoSlices::~OrthoSlices()
{
  this->group->unref();
}

void
OrthoSlices::setShown(bool shown)
{
  this->group->whichChild = shown ? SO_SWITCH_ALL : SO_SWITCH_NONE;
}

bool
OrthoSlices::isShown(void) const
{
  return this->group->whichChild.getValue() == SO_SWITCH_ALL;
}

void
OrthoSlices::move(int axis, int layers)
{
  this->setIndex(axis, int(this->slices[axis]->sliceNumber.getValue()) + layers);
}

void
OrthoSlices::setIndex(int axis, int index)
{
  // Clamped while still signed, since a negative index cast to unsigned would become a huge layer
  // number.
  const uint32_t kept = uint32_t(std::max(0, std::min(int(this->dimensions[axis]) - 1, index)));
  // An unchanged field touches nothing: no redraw.
  if (this->slices[axis]->sliceNumber.getValue() != kept) this->slices[axis]->sliceNumber = kept;
}

int
OrthoSlices::getIndex(int axis) const
{
  return int(this->slices[axis]->sliceNumber.getValue());
}

int
OrthoSlices::axisOf(const SoOrthoSlice * node) const
{
  for (int axis = 0; axis < 3; axis++) {
    if (this->slices[axis] == node) return axis;
  }
  return -1;
}

} // namespace orvane_view
