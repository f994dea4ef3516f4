#ifndef ORVANE_TEST_VOLUMEPICKSCENE_H
#define ORVANE_TEST_VOLUMEPICKSCENE_H

// The scene of the ray-pick tests of a volume render.

#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <Inventor/SbViewportRegion.h>
#include <Inventor/SoPickedPoint.h>
#include <Inventor/actions/SoRayPickAction.h>
#include <Inventor/nodes/SoSeparator.h>

#include <DarezoZid/details/SoVolumeDetail.h>
#include <DarezoZid/details/SoVolumeRenderDetail.h>
#include <DarezoZid/nodes/SoTransferFunction.h>
#include <DarezoZid/nodes/SoVolumeRender.h>

#include "ColourMap.h"
#include "VoxelBlockProbe.h"

namespace orvane_test {

// Voxel (i, j, k) of dims at i + dx * (j + dy * k).
inline size_t
voxelIndex(const SbVec3s & dims, int i, int j, int k)
{
  return size_t(i) + size_t(dims[0]) * (size_t(j) + size_t(dims[1]) * size_t(k));
}

// A scene of a volume (published by a probe), a transfer function with
// an explicit 256-entry RGBA map, and a volume render.
class VolumePick : public ::testing::Test {
protected:
  void SetUp(void) override
  {
    this->root = new SoSeparator;
    this->root->ref();
    this->probe = new VoxelBlockProbe;
    this->transferfunction = new SoTransferFunction;
    this->volumerender = new SoVolumeRender;
    this->root->addChild(this->probe);
    this->root->addChild(this->transferfunction);
    this->root->addChild(this->volumerender);
    // Value 0 is fully transparent, every other value opaque.
    this->colours([](int value) { return value == 0 ? 0.0f : 1.0f; });
  }

  void TearDown(void) override
  {
    this->action.reset();
    this->root->unref();
  }

  // The colour map: red = value / 255, alpha from alphaof.
  void colours(const std::function<float(int)> & alphaof)
  {
    setColourMap(this->transferfunction, [&alphaof](int v) {
      return SbVec4f(float(v) / 255.0f, 0.0f, 0.0f, alphaof(v));
    });
  }

  void volume8(const SbVec3s & dims, const SbBox3f & box)
  {
    this->dims = dims;
    this->voxels.assign(size_t(dims[0]) * dims[1] * dims[2], 0);
    this->probe->volume(1, dims, this->voxels.data(), box);
  }

  // A 4 x 4 x 4 volume in (0, 0, 0)-(4, 4, 4) whose column (0, 0, k)
  // holds the given values.
  void column(const std::vector<uint8_t> & values)
  {
    this->volume8(SbVec3s(4, 4, 4), SbBox3f(0, 0, 0, 4, 4, 4));
    for (int k = 0; k < 4; k++) this->voxels[voxelIndex(this->dims, 0, 0, k)] = values[k];
  }

  const SoPickedPoint * pick(const SbVec3f & origin, const SbVec3f & direction,
                             SbBool pickall = FALSE)
  {
    this->action.reset(new SoRayPickAction(SbViewportRegion(64, 64)));
    this->action->setRay(origin, direction);
    this->action->setPickAll(pickall);
    this->action->apply(this->root);
    return this->action->getPickedPoint();
  }

  // Up the column (0, 0, k) from below the box.
  const SoPickedPoint * pickUp(void)
  {
    return this->pick(SbVec3f(0.5f, 0.5f, -1), SbVec3f(0, 0, 1));
  }

  // The picked point's detail for the volume render, NULL without one.
  const SoVolumeRenderDetail * detailOf(const SoPickedPoint * point)
  {
    if (!point) return NULL;
    const SoDetail * detail = point->getDetail(this->volumerender);
    if (!detail || detail->getTypeId() != SoVolumeRenderDetail::getClassTypeId()) return NULL;
    return static_cast<const SoVolumeRenderDetail *>(detail);
  }

  static std::vector<SbVec3s> profileVoxels(const SoVolumeDetail & detail)
  {
    std::vector<SbVec3s> list;
    const int count = detail.getProfileDataPos();
    for (int i = 0; i < count; i++) {
      SbVec3s ijk;
      detail.getProfileValue(i, &ijk);
      list.push_back(ijk);
    }
    return list;
  }

  SoSeparator * root;
  VoxelBlockProbe * probe;
  SoTransferFunction * transferfunction;
  SoVolumeRender * volumerender;
  SbVec3s dims;
  std::vector<uint8_t> voxels;
  std::unique_ptr<SoRayPickAction> action;
};

} // namespace orvane_test

#endif // !ORVANE_TEST_VOLUMEPICKSCENE_H
