// SoObliqueSlice without drawing: fields in files, the bounding box and
// picking the voxel under a point of the plane.

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Inventor/SbViewportRegion.h>
#include <Inventor/SoPickedPoint.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/actions/SoRayPickAction.h>
#include <Inventor/nodes/SoCube.h>
#include <Inventor/nodes/SoSeparator.h>

#include <DarezoZid/details/SoObliqueSliceDetail.h>
#include <DarezoZid/nodes/SoObliqueSlice.h>

#include "MessageCapture.h"
#include "ProbedSliceScene.h"
#include "SceneText.h"
#include "VoxelBlockProbe.h"

using orvane_test::MessageCapture;
using orvane_test::VoxelBlockProbe;
using orvane_test::readAllFromString;
using orvane_test::writeToString;

namespace {

// Checks the slice node by three routes: written to text and read back, asked for its bounding
// box, and hit by rays in a small scene. The box and pick tests fill a voxel vector first, hand
// its buffer to an ObliqueScene, then move the plane or republish the volume on that same scene
// between queries. Where messages matter, a MessageCapture is created after the setup, so its
// count covers just the steps under test, and exact counts catch a repeated warning as well as a
// missing one.
const char * const IGNORED_REP = "no support for alternateRep field yet, alternate geometry ignored";

// A volume published by a probe and an oblique slice.
typedef orvane_test::ProbedSliceScene<SoObliqueSlice, SoObliqueSliceDetail> ObliqueScene;

// Gives each voxel its own linear index, x running fastest, then y, then z. With count 4 the
// values are 0 to 63, so a reported value identifies one voxel; above 256 voxels the cast to 8
// bits wraps and values repeat.
std::vector<uint8_t>
indexVolume(int count)
{
  // Widening the first factor makes the whole product size_t arithmetic rather than int.
  std::vector<uint8_t> voxels(size_t(count) * count * count);
  for (size_t i = 0; i < voxels.size(); i++) voxels[i] = uint8_t(i);
  return voxels;
}

} // namespace

TEST(ObliqueSliceFields, DefaultsAndValuesRoundTripThroughAFile)
{
  SoObliqueSlice * slice = new SoObliqueSlice;
  // Nodes start with a reference count of zero, so without this ref an action applied to the slice
  // could delete it while the test still uses it.
  slice->ref();
  EXPECT_EQ(slice->plane.getValue().getNormal(), SbVec3f(0, 0, 1));
  EXPECT_EQ(slice->plane.getValue().getDistanceFromOrigin(), 0.0f);
  EXPECT_EQ(slice->interpolation.getValue(), int(SoObliqueSlice::LINEAR));
  EXPECT_EQ(slice->alphaUse.getValue(), int(SoObliqueSlice::ALPHA_BINARY));
  EXPECT_EQ(slice->alternateRep.getValue(), nullptr);

  // Inventor leaves fields at their default out of a file, so these three values differ from the
  // defaults checked above; otherwise the searches in the text would find nothing.
  slice->plane = SbPlane(SbVec3f(0, 1, 0), 0.25f);
  slice->interpolation = SoObliqueSlice::NEAREST;
  slice->alphaUse = SoObliqueSlice::ALPHA_AS_IS;
  MessageCapture capture;
  const std::string text = writeToString(slice);
  // The shorter name matches whether or not the writer puts the So prefix before it.
  EXPECT_NE(text.find("ObliqueSlice"), std::string::npos) << text;
  EXPECT_NE(text.find("alphaUse ALPHA_AS_IS"), std::string::npos) << text;
  // Fields are written in declaration order.
  EXPECT_LT(text.find("plane"), text.find("interpolation")) << text;
  // A missing name is found at npos, the largest size_t, so the two order checks together also
  // fail if plane or interpolation was not written.
  EXPECT_LT(text.find("interpolation"), text.find("alphaUse")) << text;

  SoSeparator * read = readAllFromString(text);
  ASSERT_NE(read, nullptr) << text;
  read->ref();
  ASSERT_EQ(read->getNumChildren(), 1);
  ASSERT_EQ(read->getChild(0)->getTypeId(), SoObliqueSlice::getClassTypeId());
  const SoObliqueSlice * copy = static_cast<SoObliqueSlice *>(read->getChild(0));
  EXPECT_EQ(copy->plane.getValue().getNormal(), SbVec3f(0, 1, 0));
  EXPECT_FLOAT_EQ(copy->plane.getValue().getDistanceFromOrigin(), 0.25f);
  EXPECT_EQ(copy->interpolation.getValue(), int(SoObliqueSlice::NEAREST));
  EXPECT_EQ(copy->alphaUse.getValue(), int(SoObliqueSlice::ALPHA_AS_IS));
  // The capture spans both the write and the read, so a slice without an alternateRep must pass
  // through both silently.
  EXPECT_EQ(capture.count(), 0u) << capture.dump();
  read->unref();
  slice->unref();
}

TEST(ObliqueSliceFields, AlternateRepIsKeptButWarnedAboutOnWriteAndRead)
{
  SoObliqueSlice * slice = new SoObliqueSlice;
  slice->ref();
  slice->alternateRep = new SoCube;

  MessageCapture capture;
  const std::string text = writeToString(slice);
  // An Inventor write traverses the graph twice, once to count references and once to output, and
  // the warning may come from just one of them.
  EXPECT_EQ(capture.count(), 1u) << capture.dump();
  EXPECT_TRUE(capture.contains(SoDebugError::WARNING, "SoObliqueSlice::write", IGNORED_REP))
    << capture.dump();
  EXPECT_NE(text.find("Cube"), std::string::npos) << text;

  // Clearing here keeps the write warning from being counted with the one expected from reading.
  capture.clear();
  SoSeparator * read = readAllFromString(text);
  ASSERT_NE(read, nullptr);
  read->ref();
  EXPECT_EQ(capture.count(), 1u) << capture.dump();
  EXPECT_TRUE(capture.contains(SoDebugError::WARNING, "SoObliqueSlice::readInstance",
                               IGNORED_REP)) << capture.dump();
  ASSERT_EQ(read->getNumChildren(), 1);
  // The cube belongs to the graph that was read, so rep is valid only until read is released
  // below.
  const SoNode * rep = static_cast<SoObliqueSlice *>(read->getChild(0))->alternateRep.getValue();
  ASSERT_NE(rep, nullptr);
  EXPECT_EQ(rep->getTypeId(), SoCube::getClassTypeId());
  read->unref();

  // Reading a slice that has no alternateRep must stay silent, which ties the warning to the field
  // being set and not to reading as such.
  capture.clear();
  SoSeparator * plain = readAllFromString("#Inventor V2.1 ascii\nSoObliqueSlice { plane 1 0 0 2 }\n");
  ASSERT_NE(plain, nullptr);
  plain->ref();
  EXPECT_EQ(capture.count(), 0u) << capture.dump();
  plain->unref();
  slice->unref();
}

TEST(ObliqueSliceBoundingBox, IsTheWholeVolumeBoxWhereverThePlaneLies)
{
  const std::vector<uint8_t> voxels = indexVolume(4);
  // The box is off the origin and has unequal sides, with six different bounds, so mixed up axes
  // or corners would show.
  ObliqueScene scene(1, SbVec3s(4, 4, 4), voxels.data(), SbBox3f(-1, 2, 3, 7, 4, 5));
  // The first plane, z = 4, and the last, -y = -3 or y = 3, cut the box. The second lies at
  // distance 100 while the farthest corner (7, 4, 5) reaches only 16 / sqrt(3), about 9.2.
  for (const SbPlane & plane : { SbPlane(SbVec3f(0, 0, 1), 4.0f),
                                 SbPlane(SbVec3f(1, 1, 1), 100.0f),    // misses the box
                                 SbPlane(SbVec3f(0, -1, 0), -3.0f) }) {
    scene.slice->plane = plane;
    const SbBox3f box = scene.boundingBox();
    EXPECT_EQ(box.getMin(), SbVec3f(-1, 2, 3));
    EXPECT_EQ(box.getMax(), SbVec3f(7, 4, 5));
  }
  // No voxels, or a zero dimension: nothing.
  scene.probe->volume(1, SbVec3s(4, 4, 4), NULL, SbBox3f(0, 0, 0, 1, 1, 1));
  EXPECT_TRUE(scene.boundingBox().isEmpty());
  // The buffer and the box are valid here, so the zero dimension alone has to make the result
  // empty.
  scene.probe->volume(1, SbVec3s(4, 0, 4), voxels.data(), SbBox3f(0, 0, 0, 1, 1, 1));
  EXPECT_TRUE(scene.boundingBox().isEmpty());
}

// The plane x + y + z = 6 through a 4 x 4 x 4 volume in (0, 0, 0) -
// (4, 4, 4), picked straight down at a point off the voxel corners of
// every column: the voxel is the one containing (x, y, 6 - x - y).
TEST(ObliqueSlicePick, ReportsTheVoxelUnderThePickPointOnATiltedPlane)
{
  const std::vector<uint8_t> voxels = indexVolume(4);
  ObliqueScene scene(1, SbVec3s(4, 4, 4), voxels.data(), SbBox3f(0, 0, 0, 4, 4, 4));
  const SbVec3f normal = SbVec3f(1, 1, 1) / std::sqrt(3.0f);
  // Dividing x + y + z = 6 by the length of (1, 1, 1) gives a unit normal, and the distance has to
  // be divided by the same sqrt(3).
  scene.slice->plane = SbPlane(normal, 6.0f / std::sqrt(3.0f));
  int picked = 0;
  for (int i = 0; i < 4; i++) {
    for (int j = 0; j < 4; j++) {
      // z comes to 5.1 - i - j, well away from whole numbers, so rounding cannot move a point into
      // the next layer. For i = j = 1 it is 3.1, which is voxel (1, 1, 3) with value 1 + 4 * (1 +
      // 4 * 3) = 53.
      const float x = i + 0.3f, y = j + 0.6f, z = 6.0f - x - y;
      const SoPickedPoint * pp = scene.pick(SbVec3f(x, y, 10), SbVec3f(0, 0, -1));
      // Here the plane passes above or below the volume in this column, so the ray crosses the box
      // without a hit on the slice.
      if (z < 0.0f || z >= 4.0f) {
        EXPECT_EQ(pp, nullptr) << i << ", " << j;
        continue;
      }
      const SoObliqueSliceDetail * detail = scene.detailOf(pp);
      ASSERT_NE(detail, nullptr) << i << ", " << j;
      const SbVec3s expected(short(i), short(j), short(std::floor(z)));
      EXPECT_EQ(detail->getValueDataPos(), expected) << i << ", " << j;
      EXPECT_EQ(detail->getValue(), uint32_t(expected[0] + 4 * (expected[1] + 4 * expected[2])));
      EXPECT_NEAR(detail->getValueObjectPos()[2], z, 1e-5f);
      // Comparing vectors also checks the sign: a reversed normal would give a length of 2.
      EXPECT_NEAR((pp->getObjectNormal() - normal).length(), 0.0f, 1e-6f);
      // A copy of the picked point, which applications keep past the
      // next pick, reports the same.
      std::unique_ptr<SoPickedPoint> kept(pp->copy());
      const SoObliqueSliceDetail * copied = scene.detailOf(kept.get());
      ASSERT_NE(copied, nullptr) << i << ", " << j;
      EXPECT_EQ(copied->getValueDataPos(), expected);
      EXPECT_EQ(copied->getValue(), detail->getValue());
      EXPECT_EQ(copied->getValueObjectPos(), detail->getValueObjectPos());
      picked++;
    }
  }
  // Columns with i + j of 0 or 1 leave through the top (z 5.1 and 4.1) and i + j = 6 through the
  // bottom (z -0.9). That is 1 + 2 + 1 of the 16 columns, so 12 remain; the count also proves that
  // the loop did not skip its checks.
  EXPECT_EQ(picked, 12);
}

TEST(ObliqueSlicePick, SixteenBitVoxelsAreReportedAtFullWidth)
{
  // The high and low bytes differ in both values, so reading one byte, or swapping the two, gives
  // a wrong number.
  std::vector<uint16_t> voxels(8, 0x1234);
  voxels[1] = 0xFEDC; // voxel (1, 0, 0)
  ObliqueScene scene(2, SbVec3s(2, 2, 2), voxels.data(), SbBox3f(-1, -1, -1, 1, 1, 1));
  const SoObliqueSliceDetail * detail = scene.detailOf(scene.pick(SbVec3f(0.5f, -0.5f, 5),
                                                                  SbVec3f(0, 0, -1)));
  ASSERT_NE(detail, nullptr);
  // The default plane z = 0 lies on the face between layers 0 and 1.
  EXPECT_EQ(detail->getValueDataPos(), SbVec3s(1, 0, 1));
  // Voxel (1, 0, 1) has index 1 + 2 * (0 + 2 * 1) = 5, which holds the fill value; layer 0 would
  // have given 0xFEDC.
  EXPECT_EQ(detail->getValue(), 0x1234u);
  // Moving the plane to the middle of layer 0 leaves x and y alone, so the same ray now reaches
  // index 1.
  scene.slice->plane = SbPlane(SbVec3f(0, 0, 1), -0.5f);
  detail = scene.detailOf(scene.pick(SbVec3f(0.5f, -0.5f, 5), SbVec3f(0, 0, -1)));
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->getValueDataPos(), SbVec3s(1, 0, 0));
  EXPECT_EQ(detail->getValue(), 0xFEDCu);
}

TEST(ObliqueSlicePick, NoPickedPointParallelToThePlaneOutsideTheBoxOrWithoutAVolume)
{
  const std::vector<uint8_t> voxels = indexVolume(4);
  ObliqueScene scene(1, SbVec3s(4, 4, 4), voxels.data(), SbBox3f(-1, -1, -1, 1, 1, 1));
  MessageCapture capture;
  // Parallel to z = 0, above it and in it.
  EXPECT_EQ(scene.pick(SbVec3f(-5, 0.1f, 0.25f), SbVec3f(1, 0, 0)), nullptr);
  EXPECT_EQ(scene.pick(SbVec3f(-5, 0.1f, 0.0f), SbVec3f(1, 0, 0)), nullptr);
  // Meeting the plane beside the box, within a voxel of its faces too.
  EXPECT_EQ(scene.pick(SbVec3f(3, 0, 5), SbVec3f(0, 0, -1)), nullptr);
  // Voxels are 0.5 wide, so x = -1.2 is (-1.2 + 1) / 0.5 = -0.4 in voxel units. Truncating that to
  // an integer would give column 0 and a false hit; it has to count as outside.
  EXPECT_EQ(scene.pick(SbVec3f(-1.2f, 0, 5), SbVec3f(0, 0, -1)), nullptr);
  EXPECT_EQ(scene.pick(SbVec3f(0, -1.2f, 5), SbVec3f(0, 0, -1)), nullptr);
  // Just inside the same corner the ray must hit, which shows that the misses above come from the
  // position and not from the scene.
  EXPECT_NE(scene.pick(SbVec3f(-0.9f, -0.9f, 5), SbVec3f(0, 0, -1)), nullptr);

  scene.probe->volume(1, SbVec3s(4, 4, 4), NULL, SbBox3f(-1, -1, -1, 1, 1, 1));
  EXPECT_EQ(scene.pick(SbVec3f(0, 0, 5), SbVec3f(0, 0, -1)), nullptr);
  scene.probe->volume(1, SbVec3s(0, 4, 4), voxels.data(), SbBox3f(-1, -1, -1, 1, 1, 1));
  EXPECT_EQ(scene.pick(SbVec3f(0, 0, 5), SbVec3f(0, 0, -1)), nullptr);
  EXPECT_EQ(capture.count(), 0u) << capture.dump();
}

TEST(ObliqueSlicePick, APlaneWithoutANormalPicksNothingAndWarnsOnce)
{
  const std::vector<uint8_t> voxels = indexVolume(4);
  ObliqueScene scene(1, SbVec3s(4, 4, 4), voxels.data(), SbBox3f(-1, -1, -1, 1, 1, 1));
  SoSeparator * read = readAllFromString("#Inventor V2.1 ascii\nSoObliqueSlice { plane 0 0 0 0 }\n");
  ASSERT_NE(read, nullptr);
  read->ref();
  // The field takes the plane by value, so the graph that was read can be released straight away.
  scene.slice->plane = static_cast<SoObliqueSlice *>(read->getChild(0))->plane.getValue();
  read->unref();
  // Starting the capture here keeps messages from parsing the zero normal out of the count.
  MessageCapture capture;
  EXPECT_EQ(scene.pick(SbVec3f(0.1f, 0.1f, 5), SbVec3f(0, 0, -1)), nullptr);
  EXPECT_EQ(scene.pick(SbVec3f(0.1f, 0.1f, 5), SbVec3f(0, 0, -1)), nullptr);
  EXPECT_EQ(capture.count(), 1u) << capture.dump();
  EXPECT_TRUE(capture.contains(SoDebugError::WARNING, "SoObliqueSlice::rayPick",
                               "SoObliqueSlice::plane has no valid normal")) << capture.dump();
}

TEST(ObliqueSlicePick, FlippedYSwitchWarnsOnceOnPicks)
{
  // An unset variable, 0 or text that is not a number all mean the axis is not expected to be
  // flipped.
  const char * value = getenv("ORVANE_EXPECT_FLIPPED");
  const bool flipped = value && atoi(value) != 0;
  const std::vector<uint8_t> voxels = indexVolume(4);
  ObliqueScene scene(1, SbVec3s(4, 4, 4), voxels.data(), SbBox3f(-1, -1, -1, 1, 1, 1));
  MessageCapture capture;
  EXPECT_NE(scene.pick(SbVec3f(0.1f, 0.1f, 5), SbVec3f(0, 0, -1)), nullptr);
  // This ray meets column 3, the one before it column 2 ((0.1 + 1) / 0.5 = 2.2), so a hit on a
  // different voxel must not repeat the warning. Both picks still return a point when the switch
  // is on.
  EXPECT_NE(scene.pick(SbVec3f(0.6f, 0.1f, 5), SbVec3f(0, 0, -1)), nullptr);
  EXPECT_EQ(capture.count(), flipped ? 1u : 0u) << capture.dump();
  if (flipped) {
    EXPECT_TRUE(capture.contains(SoDebugError::WARNING, "SoObliqueSlice::rayPick",
                                 "RayPick'ing will not be correct for SoObliqueSlice when the "
                                 "obsolete PYX_USE_FLIPPED_Y_AXIS envvar is active."))
      << capture.dump();
  }
}
