// Ray picks under PYX_DEBUG_RAYPICKS=1 (see EnvTests.cmake): the voxels
// a pick ray enters are reported and marked.

#include <vector>

#include <gtest/gtest.h>

#include <Inventor/SbViewportRegion.h>
#include <Inventor/SoPickedPoint.h>
#include <Inventor/actions/SoRayPickAction.h>
#include <Inventor/nodes/SoSeparator.h>

#include <DarezoZid/details/SoVolumeRenderDetail.h>
#include <DarezoZid/nodes/SoTransferFunction.h>
#include <DarezoZid/nodes/SoVolumeData.h>
#include <DarezoZid/nodes/SoVolumeRender.h>

#include "DarezoZid/misc/PyxUtil.h"
#include "MessageCapture.h"
#include "VolumePickScene.h"

using orvane_test::VolumePick;
using orvane_test::voxelIndex;

// Runs only under PYX_DEBUG_RAYPICKS=1 (see EnvTests.cmake).
TEST_F(VolumePick, DebugRayPicksMarkTheVoxelsAndReportThem)
{
  if (!PyxUtil::rayPickDebugEnabled()) GTEST_SKIP() << "needs PYX_DEBUG_RAYPICKS=1";
  this->column({ 10, 20, 30, 40 });
  orvane_test::MessageCapture messages;
  const SoPickedPoint * point = this->pickUp();
  ASSERT_NE(point, nullptr);
  EXPECT_TRUE(messages.contains(SoDebugError::INFO, "SoVolumeDetail::setDetails",
                                "ray touched new voxel ijk=<0, 0, 0>")) << messages.dump();
  EXPECT_TRUE(messages.contains(SoDebugError::INFO, "SoVolumeDetail::setDetails",
                                "ray touched new voxel ijk=<0, 0, 3>")) << messages.dump();
  // The profile keeps the values read before marking. The voxels carry
  // markers that alternate in pairs, 255, 255, 253, 253, ... (the counter
  // is process-wide, so the pair this pick starts with depends on the
  // picks before it).
  const SoVolumeRenderDetail * detail = this->detailOf(point);
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->getProfileValue(0), 10u);
  uint8_t marks[4];
  for (int k = 0; k < 4; k++) marks[k] = this->voxels[voxelIndex(this->dims, 0, 0, k)];
  for (int k = 0; k < 4; k++) EXPECT_TRUE(marks[k] == 255 || marks[k] == 253) << int(marks[k]);
  EXPECT_EQ(marks[0], marks[1]);
  EXPECT_EQ(marks[2], marks[3]);
  EXPECT_NE(marks[1], marks[2]);
}

// Runs only under PYX_DEBUG_RAYPICKS=1 (see EnvTests.cmake).
TEST(VolumeDataPick, DebugRayPicksTouchTheDataNodeBesideThePath)
{
  if (!PyxUtil::rayPickDebugEnabled()) GTEST_SKIP() << "needs PYX_DEBUG_RAYPICKS=1";
  // The data node precedes the shape as a sibling; it is not on the
  // picked point's path, yet it must be touched so the marks show.
  std::vector<uint8_t> voxels(8, 200);
  SoSeparator * root = new SoSeparator;
  root->ref();
  SoSeparator * group = new SoSeparator;
  SoVolumeData * data = new SoVolumeData;
  data->setVolumeData(SbVec3s(2, 2, 2), voxels.data(), SoVolumeData::UNSIGNED_8BIT);
  data->setVolumeSize(SbBox3f(0, 0, 0, 2, 2, 2));
  SoTransferFunction * transferfunction = new SoTransferFunction;
  transferfunction->predefColorMap = SoTransferFunction::TEMPERATURE;
  group->addChild(data);
  group->addChild(transferfunction);
  group->addChild(new SoVolumeRender);
  root->addChild(group);

  const SbUniqueId before = data->getNodeId();
  SoRayPickAction action(SbViewportRegion(64, 64));
  action.setRay(SbVec3f(0.5f, 0.5f, -1), SbVec3f(0, 0, 1));
  action.apply(root);
  ASSERT_NE(action.getPickedPoint(), nullptr);
  EXPECT_NE(data->getNodeId(), before);
  EXPECT_NE(voxels[0], 200); // marked
  root->unref();
}
