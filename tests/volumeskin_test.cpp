// SoVolumeSkin without drawing: its field in files, its bounding box
// and its ray picks, which walk the whole volume like a volume render.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Inventor/SbViewportRegion.h>
#include <Inventor/SoPickedPoint.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/actions/SoRayPickAction.h>
#include <Inventor/nodes/SoSeparator.h>

#include <DarezoZid/details/SoVolumeSkinDetail.h>
#include <DarezoZid/nodes/SoTransferFunction.h>
#include <DarezoZid/nodes/SoVolumeSkin.h>

#include "ColourMap.h"
#include "MessageCapture.h"
#include "SceneText.h"
#include "VoxelBlockProbe.h"

using orvane_test::MessageCapture;
using orvane_test::VoxelBlockProbe;

namespace {

// A 4 x 4 x 4 volume in the box (0, 0, 0)-(4, 4, 4) published by a
// probe, a transfer function whose value 0 alone is transparent, and a
// skin.
class SkinPickScene : public ::testing::Test {
protected:
  // The order of the children matters: the skin can only use a volume and a transfer function set
  // by nodes traversed before it. The transfer function is child 1, an index one of the tests
  // relies on to put it back.
  void SetUp(void) override
  {
    this->root = new SoSeparator;
    // The root starts with a count of zero, and applying an action to it would then destroy it.
    // This reference is given back in TearDown().
    this->root->ref();
    this->probe = new VoxelBlockProbe;
    this->transferfunction = new SoTransferFunction;
    this->skin = new SoVolumeSkin;
    this->root->addChild(this->probe);
    this->root->addChild(this->transferfunction);
    this->root->addChild(this->skin);
    orvane_test::setColourMap(this->transferfunction, [](int v) {
      return SbVec4f(1.0f, 1.0f, 1.0f, v ? 1.0f : 0.0f);
    });
    // With all 64 voxels zero the whole volume starts transparent, so a test sees only the voxels
    // it raises itself.
    this->voxels.assign(64, 0);
    // The box is as wide as the dimensions, so each voxel is a unit cube and voxel (i, j, k)
    // starts at object point (i, j, k). Tests write voxels after this call and expect picks to see
    // them, so the vector must keep its storage.
    this->probe->volume(1, SbVec3s(4, 4, 4), this->voxels.data(), SbBox3f(0, 0, 0, 4, 4, 4));
  }

  void TearDown(void) override
  {
    // The picked points belong to the action, so it goes before the scene they refer to.
    this->action.reset();
    this->root->unref();
  }

  // The x index runs fastest, then y, then z: voxel (2, 1, 2) is at 2 + 4 * (1 + 4 * 2) = 38.
  // Indices must be 0 to 3.
  uint8_t & voxel(int i, int j, int k) { return this->voxels[size_t(i + 4 * (j + 4 * k))]; }

  // The returned point belongs to the action, so it and its detail are valid only until the next
  // pick() or TearDown(). It is null when the ray hits nothing.
  const SoPickedPoint * pick(const SbVec3f & origin, const SbVec3f & direction)
  {
    this->action.reset(new SoRayPickAction(SbViewportRegion(64, 64)));
    this->action->setRay(origin, direction);
    this->action->apply(this->root);
    return this->action->getPickedPoint();
  }

  // Null stands for no point, no detail for the skin, or a detail of another type. The exact type
  // comparison is what permits the static cast.
  const SoVolumeSkinDetail * detailOf(const SoPickedPoint * point)
  {
    if (!point) return NULL;
    const SoDetail * detail = point->getDetail(this->skin);
    if (!detail || detail->getTypeId() != SoVolumeSkinDetail::getClassTypeId()) return NULL;
    return static_cast<const SoVolumeSkinDetail *>(detail);
  }

  SbBox3f boundingBox(void)
  {
    SoGetBoundingBoxAction bbox(SbViewportRegion(64, 64));
    bbox.apply(this->root);
    return bbox.getBoundingBox();
  }

  // Only the root is referenced by the fixture. The three nodes below live as long as they are its
  // children.
  SoSeparator * root;
  VoxelBlockProbe * probe;
  SoTransferFunction * transferfunction;
  SoVolumeSkin * skin;
  std::vector<uint8_t> voxels;
  std::unique_ptr<SoRayPickAction> action;
};

} // namespace

TEST(VolumeSkinFields, InterpolationDefaultsToLinearAndRoundTripsThroughAFile)
{
  SoVolumeSkin * skin = new SoVolumeSkin;
  skin->ref();
  EXPECT_EQ(skin->interpolation.getValue(), int(SoVolumeSkin::LINEAR));
  // Inventor leaves fields at their default value out of the file, so a value other than the
  // default is needed to see the field written.
  skin->interpolation = SoVolumeSkin::NEAREST;
  MessageCapture capture;
  const std::string text = orvane_test::writeToString(skin);
  EXPECT_NE(text.find("VolumeSkin"), std::string::npos) << text;
  EXPECT_NE(text.find("interpolation NEAREST"), std::string::npos) << text;

  SoSeparator * read = orvane_test::readAllFromString(text);
  ASSERT_NE(read, nullptr) << text;
  read->ref();
  ASSERT_EQ(read->getNumChildren(), 1);
  ASSERT_EQ(read->getChild(0)->getTypeId(), SoVolumeSkin::getClassTypeId());
  EXPECT_EQ(static_cast<SoVolumeSkin *>(read->getChild(0))->interpolation.getValue(),
            int(SoVolumeSkin::NEAREST));
  EXPECT_EQ(capture.count(), 0u) << capture.dump();
  read->unref();
  skin->unref();
}

TEST_F(SkinPickScene, BoundingBoxIsTheVolumeBoxAndNothingWithoutAValidVolume)
{
  // Each side has a different length (8, 1 and 6) and the box is off the origin, so swapped axes
  // or a box built from the dimensions would show.
  this->probe->volume(1, SbVec3s(4, 4, 4), this->voxels.data(), SbBox3f(-2, 1, 3, 6, 2, 9));
  SbBox3f box = this->boundingBox();
  EXPECT_EQ(box.getMin(), SbVec3f(-2, 1, 3));
  EXPECT_EQ(box.getMax(), SbVec3f(6, 2, 9));

  // A zero dimension, and voxels missing.
  this->probe->volume(1, SbVec3s(10, 0, 10), this->voxels.data(), SbBox3f(0, 0, 0, 4, 4, 4));
  EXPECT_TRUE(this->boundingBox().isEmpty());
  this->probe->volume(1, SbVec3s(4, 4, 4), NULL, SbBox3f(0, 0, 0, 4, 4, 4));
  EXPECT_TRUE(this->boundingBox().isEmpty());
}

// The ray enters through transparent boundary voxels; the pick lands
// on the first visible voxel inside, and the profile covers the whole
// column.
TEST_F(SkinPickScene, PicksTheFirstVisibleVoxelAlongTheRayInsideTheVolume)
{
  this->voxel(2, 1, 2) = 9;
  this->voxel(2, 1, 3) = 7;
  // At x = 2.5 and y = 1.5 the ray runs up the column i = 2, j = 1, crossing k = 0 and 1, which
  // are transparent, before k = 2.
  const SoPickedPoint * point = this->pick(SbVec3f(2.5f, 1.5f, -1), SbVec3f(0, 0, 1));
  ASSERT_NE(point, nullptr);
  EXPECT_GE(point->getObjectPoint()[2], 2.0f);
  EXPECT_LT(point->getObjectPoint()[2], 3.0f);
  const SoVolumeSkinDetail * detail = this->detailOf(point);
  ASSERT_NE(detail, nullptr);
  uint32_t value = 0;
  SbVec3s ijk;
  ASSERT_TRUE(detail->getFirstNonTransparentValue(&value, &ijk));
  EXPECT_EQ(ijk, SbVec3s(2, 1, 2));
  EXPECT_EQ(value, 9u);
  // One profile entry for each of the four voxels in the column, not just those up to the hit.
  EXPECT_EQ(detail->getProfileDataPos(), 4);

  // From the other side the voxel at k = 3 comes first.
  point = this->pick(SbVec3f(2.5f, 1.5f, 9), SbVec3f(0, 0, -1));
  detail = this->detailOf(point);
  ASSERT_NE(detail, nullptr);
  ASSERT_TRUE(detail->getFirstNonTransparentValue(&value, &ijk));
  EXPECT_EQ(ijk, SbVec3s(2, 1, 3));
}

TEST_F(SkinPickScene, NoPickedPointThroughTransparentVoxelsOrBesideTheBox)
{
  // One visible voxel off the first ray's column. The last pick goes through it, which shows that
  // the nulls before it come from the rays and not from a scene that can't be picked.
  this->voxel(0, 0, 0) = 5;
  EXPECT_EQ(this->pick(SbVec3f(2.5f, 1.5f, -1), SbVec3f(0, 0, 1)), nullptr);
  EXPECT_EQ(this->pick(SbVec3f(5, 5, -1), SbVec3f(0, 0, 1)), nullptr);
  EXPECT_NE(this->pick(SbVec3f(0.5f, 0.5f, -1), SbVec3f(0, 0, 1)), nullptr);
}

TEST_F(SkinPickScene, NothingIsPickedWithoutATransferFunctionOrAValidVolume)
{
  this->voxel(2, 1, 2) = 9;
  const SbVec3f start(2.5f, 1.5f, -1), up(0, 0, 1);
  MessageCapture capture;
  // The root holds the only other reference, so without this one removeChild() would destroy the
  // node before it is put back.
  this->transferfunction->ref();
  this->root->removeChild(this->transferfunction);
  EXPECT_EQ(this->pick(start, up), nullptr);
  // Index 1 puts it between the probe and the skin again; after the skin it would come too late in
  // the traversal.
  this->root->insertChild(this->transferfunction, 1);
  this->transferfunction->unref();
  EXPECT_NE(this->pick(start, up), nullptr);

  this->probe->volume(1, SbVec3s(4, 0, 4), this->voxels.data(), SbBox3f(0, 0, 0, 4, 4, 4));
  EXPECT_EQ(this->pick(start, up), nullptr);
  this->probe->volume(1, SbVec3s(4, 4, 4), NULL, SbBox3f(0, 0, 0, 4, 4, 4));
  EXPECT_EQ(this->pick(start, up), nullptr);
  // Three bytes per voxel is no valid voxel size, even with good dimensions and data.
  this->probe->volume(3, SbVec3s(4, 4, 4), this->voxels.data(), SbBox3f(0, 0, 0, 4, 4, 4));
  EXPECT_EQ(this->pick(start, up), nullptr);
  EXPECT_EQ(capture.count(), 0u) << capture.dump();
}
