#ifndef ORVANE_TEST_PROBEDSLICESCENE_H
#define ORVANE_TEST_PROBEDSLICESCENE_H

// The scene of the slice tests that need no context: a volume published
// by a probe and one slice node, with its bounding box and ray picks.

#include <Inventor/SbBox3f.h>
#include <Inventor/SbViewportRegion.h>
#include <Inventor/SoPickedPoint.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/actions/SoRayPickAction.h>
#include <Inventor/details/SoDetail.h>
#include <Inventor/nodes/SoSeparator.h>

#include "VoxelBlockProbe.h"

namespace orvane_test {

// Slice is the slice node, SliceDetail the detail its picks report.
template <class Slice, class SliceDetail>
struct ProbedSliceScene {
  ProbedSliceScene(unsigned int bpv, const SbVec3s & dims, const void * voxels,
                   const SbBox3f & box)
    : root(new SoSeparator), probe(new VoxelBlockProbe), slice(new Slice)
  {
    this->root->ref();
    this->probe->volume(bpv, dims, voxels, box);
    this->root->addChild(this->probe);
    this->root->addChild(this->slice);
  }
  ~ProbedSliceScene() { this->root->unref(); }
  ProbedSliceScene(const ProbedSliceScene &) = delete;
  ProbedSliceScene & operator=(const ProbedSliceScene &) = delete;

  SbBox3f boundingBox(void) {
    SoGetBoundingBoxAction action(SbViewportRegion(64, 64));
    action.apply(this->root);
    return action.getBoundingBox();
  }

  // Picks along a ray; the picked point, if any, stays valid until the
  // next pick.
  const SoPickedPoint * pick(const SbVec3f & start, const SbVec3f & direction) {
    this->picker.setRay(start, direction);
    this->picker.apply(this->root);
    return this->picker.getPickedPoint();
  }

  // The picked point's detail for the slice, NULL without one.
  const SliceDetail * detailOf(const SoPickedPoint * point) {
    if (!point) return NULL;
    const SoDetail * detail = point->getDetail(this->slice);
    if (!detail || detail->getTypeId() != SliceDetail::getClassTypeId()) return NULL;
    return static_cast<const SliceDetail *>(detail);
  }

  SoSeparator * root;
  VoxelBlockProbe * probe;
  Slice * slice;
  SoRayPickAction picker{ SbViewportRegion(64, 64) };
};

} // namespace orvane_test

#endif // !ORVANE_TEST_PROBEDSLICESCENE_H
