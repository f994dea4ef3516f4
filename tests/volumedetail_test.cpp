// Ray picks on a volume render: the picked point and the voxel profile
// along the ray, computed here from the voxels and the colour map.

#include <csignal>
#include <functional>
#include <memory>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include <Inventor/SbViewportRegion.h>
#include <Inventor/SoPickedPoint.h>
#include <Inventor/actions/SoRayPickAction.h>
#include <Inventor/nodes/SoSeparator.h>

#include <DarezoZid/details/SoVolumeDetail.h>
#include <DarezoZid/details/SoVolumeRenderDetail.h>
#include <DarezoZid/details/SoVolumeSkinDetail.h>
#include <DarezoZid/nodes/SoTransferFunction.h>
#include <DarezoZid/nodes/SoVolumeData.h>
#include <DarezoZid/nodes/SoVolumeRender.h>

#include "MessageCapture.h"
#include "StateReader.h"
#include "VolumePickScene.h"
#include "VoxelBlockProbe.h"

using orvane_test::StateReader;
using orvane_test::VolumePick;
using orvane_test::VoxelBlockProbe;
using orvane_test::voxelIndex;

namespace {

// Expected voxels for a ray through the column at i = 0, j = 0, in the order it meets them. Rays
// towards +z meet k = 0 first; columnDown is the same column met from above.
const std::vector<SbVec3s> columnUp = {
  SbVec3s(0, 0, 0), SbVec3s(0, 0, 1), SbVec3s(0, 0, 2), SbVec3s(0, 0, 3)
};
const std::vector<SbVec3s> columnDown = {
  SbVec3s(0, 0, 3), SbVec3s(0, 0, 2), SbVec3s(0, 0, 1), SbVec3s(0, 0, 0)
};

} // namespace

TEST(VolumeDetailClasses, AreRegisteredUnderTheirNamesAndCopyAsTheBase)
{
  // The types are looked up by string, so a class registered under another name or parent fails
  // here even though the C++ classes still compile.
  const SoType base = SoType::fromName("SoVolumeDetail");
  ASSERT_NE(base, SoType::badType());
  EXPECT_EQ(base.getParent(), SoDetail::getClassTypeId());
  EXPECT_EQ(SoType::fromName("SoVolumeRenderDetail").getParent(), base);
  EXPECT_EQ(SoType::fromName("SoVolumeSkinDetail").getParent(), base);

  SoVolumeRenderDetail render;
  SoVolumeSkinDetail skin;
  // copy() hands the caller a new object, hence the unique_ptr. Its dynamic type is the base class
  // whichever subclass was copied, so code that holds a copy may cast it to SoVolumeDetail but not
  // back to the subclass.
  std::unique_ptr<SoDetail> rendercopy(render.copy());
  std::unique_ptr<SoDetail> skincopy(skin.copy());
  EXPECT_EQ(rendercopy->getTypeId(), base);
  EXPECT_EQ(skincopy->getTypeId(), base);
}

TEST(VolumeDetailClasses, AnEmptyProfileAnswersWithoutReadingRecords)
{
  SoVolumeDetail detail;
  // The sevens are markers: zeros found afterwards must have been written by the call. Both
  // end-point getters clear their two outputs for an empty profile, unlike getProfileValue, which
  // leaves its outputs untouched for a bad index.
  SbVec3f objectpos[2] = { SbVec3f(7, 7, 7), SbVec3f(7, 7, 7) };
  detail.getProfileObjectPos(objectpos);
  EXPECT_EQ(objectpos[0], SbVec3f(0, 0, 0));
  EXPECT_EQ(objectpos[1], SbVec3f(0, 0, 0));
  SbVec3s datapos[2] = { SbVec3s(7, 7, 7), SbVec3s(7, 7, 7) };
  EXPECT_EQ(detail.getProfileDataPos(datapos), 0);
  EXPECT_EQ(datapos[0], SbVec3s(0, 0, 0));
  EXPECT_EQ(datapos[1], SbVec3s(0, 0, 0));
  EXPECT_FALSE(detail.getFirstNonTransparentValue());
  EXPECT_FALSE(detail.isAttached());
}

TEST_F(VolumePick, ExampleRayListsTheColumnInRayOrder)
{
  // Box (0,0,0)-(4,4,4), 4^3 voxels, ray from (0.5, 0.5, 0) to (0.5, 0.5, 4).
  this->column({ 10, 20, 30, 40 });
  const SoPickedPoint * point = this->pickUp();
  const SoVolumeRenderDetail * detail = this->detailOf(point);
  ASSERT_NE(detail, nullptr);

  EXPECT_EQ(profileVoxels(*detail), columnUp);
  for (int k = 0; k < 4; k++) EXPECT_EQ(detail->getProfileValue(k), uint32_t(10 * (k + 1)));

  // The first sample is the entry point, where the first voxel is opaque.
  EXPECT_EQ(point->getObjectPoint(), SbVec3f(0.5f, 0.5f, 0));
  // Each record holds the sample at which its voxel was entered. Counting from z = 0, sample 7
  // lies at 2.8, still in voxel 2, and sample 8 at 3.2 is the first in voxel 3, so the last record
  // ends there and not at the exit z = 4.
  SbVec3f ends[2];
  detail->getProfileObjectPos(ends);
  EXPECT_EQ(ends[0], SbVec3f(0.5f, 0.5f, 0));
  // Samples 0.4 apart: voxel 3 is entered at z = 3.2.
  EXPECT_NEAR(ends[1][2], 3.2f, 1e-5f);
  SbVec3s dataends[2];
  EXPECT_EQ(detail->getProfileDataPos(dataends), 4);
  EXPECT_EQ(dataends[0], SbVec3s(0, 0, 0));
  EXPECT_EQ(dataends[1], SbVec3s(0, 0, 3));
}

TEST_F(VolumePick, RayFromTheOtherSideListsTheColumnBackwards)
{
  this->column({ 10, 20, 30, 40 });
  const SoPickedPoint * point = this->pick(SbVec3f(0.5f, 0.5f, 9), SbVec3f(0, 0, -1));
  const SoVolumeRenderDetail * detail = this->detailOf(point);
  ASSERT_NE(detail, nullptr);
  // At z = 4 the voxel index would be 4, one past the last. A step of 0.4 gives z = 3.6, which is
  // in voxel 3, so the list starts there with no record for the face itself.
  EXPECT_EQ(profileVoxels(*detail), columnDown);
  // The ray enters on the maximum face, which maps outside the grid: the
  // first record and the picked point lie one step further in.
  EXPECT_NEAR(point->getObjectPoint()[2], 3.6f, 1e-5f);
}

TEST_F(VolumePick, OneRayThroughOpaqueVoxelsGivesOnePickedPoint)
{
  this->column({ 10, 20, 30, 40 });
  this->pick(SbVec3f(0.5f, 0.5f, -1), SbVec3f(0, 0, 1), TRUE);
  // All four voxels are visible, yet the walk adds a point for the first one alone; the voxels
  // behind it are found in that point's profile.
  EXPECT_EQ(this->action->getPickedPointList().getLength(), 1);
}

TEST_F(VolumePick, PicksTheFirstVisibleVoxelAndProfilesTheWholeRay)
{
  // Value 0 is invisible with this scene's colours while 5 and 7 are not, so k = 2 is the first
  // visible voxel. The two voxels in front of it must still appear in the profile.
  this->column({ 0, 0, 5, 7 });
  const SoPickedPoint * point = this->pickUp();
  const SoVolumeRenderDetail * detail = this->detailOf(point);
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(profileVoxels(*detail), columnUp);

  uint32_t value = 0;
  SbVec3s ijk;
  SbVec3f objectpos;
  ASSERT_TRUE(detail->getFirstNonTransparentValue(&value, &ijk, &objectpos));
  EXPECT_EQ(value, 5u);
  EXPECT_EQ(ijk, SbVec3s(0, 0, 2));
  EXPECT_EQ(objectpos, point->getObjectPoint());
  // Voxel 2 begins at z = 2 and samples are 0.4 apart, so the first sample inside it lies less
  // than one step beyond that face.
  EXPECT_GE(objectpos[2], 2.0f);
  EXPECT_LT(objectpos[2], 2.4f);
}

// Only what lies between the pick's near and far planes is picked and
// profiled: from z = -1, near 2.5 and far 4 keep z from 1.5 to 3.
TEST_F(VolumePick, OnlyTheRayBetweenTheNearAndFarPlanesCounts)
{
  this->column({ 10, 20, 30, 40 });
  this->action.reset(new SoRayPickAction(SbViewportRegion(64, 64)));
  this->action->setRay(SbVec3f(0.5f, 0.5f, -1), SbVec3f(0, 0, 1), 2.5f, 4.0f);
  this->action->apply(this->root);
  const SoPickedPoint * point = this->action->getPickedPoint();
  const SoVolumeRenderDetail * detail = this->detailOf(point);
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(profileVoxels(*detail), (std::vector<SbVec3s>{ SbVec3s(0, 0, 1), SbVec3s(0, 0, 2) }));
  EXPECT_GE(point->getObjectPoint()[2], 1.5f);
  EXPECT_LT(point->getObjectPoint()[2], 2.0f);
}

TEST_F(VolumePick, FullyTransparentVoxelsGiveNoPickedPoint)
{
  this->column({ 10, 20, 30, 40 });
  // The voxel values stay non-zero, so it is the colour table alone that hides them.
  this->colours([](int) { return 0.0f; });
  EXPECT_EQ(this->pickUp(), nullptr);
}

TEST_F(VolumePick, RayMissingTheBoxGivesNoPickedPoint)
{
  this->column({ 10, 20, 30, 40 });
  EXPECT_EQ(this->pick(SbVec3f(5, 5, -1), SbVec3f(0, 0, 1)), nullptr);
}

TEST_F(VolumePick, WithoutTransferFunctionNothingIsPicked)
{
  this->column({ 10, 20, 30, 40 });
  this->root->removeChild(this->transferfunction);
  // Capturing starts after the scene has been changed, so the count covers the pick itself: a
  // missing transfer function is passed over silently.
  orvane_test::MessageCapture messages;
  EXPECT_EQ(this->pickUp(), nullptr);
  EXPECT_EQ(messages.count(), 0u) << messages.dump();
}

TEST_F(VolumePick, InvalidVolumeIsNotPicked)
{
  // A volume with a zero dimension and a volume without voxels.
  this->volume8(SbVec3s(4, 0, 4), SbBox3f(0, 0, 0, 4, 4, 4));
  EXPECT_EQ(this->pickUp(), nullptr);
  // Dimensions and box are valid this time, so the null voxel pointer alone has to stop the pick
  // before a voxel is read.
  this->probe->volume(1, SbVec3s(4, 4, 4), NULL, SbBox3f(0, 0, 0, 4, 4, 4));
  EXPECT_EQ(this->pickUp(), nullptr);
}

TEST_F(VolumePick, SixteenBitValuesAreReducedToTheirHighByte)
{
  this->dims.setValue(1, 1, 2);
  // The low bytes differ from the high ones, so taking the wrong byte would show: 0x1234 must give
  // 0x12, not 0x34, and 0xFF01 must give 0xFF, not 0x01.
  std::vector<uint16_t> wide = { 0x1234, 0xFF01 };
  this->probe->volume(2, this->dims, wide.data(), SbBox3f(0, 0, 0, 1, 1, 2));
  const SoPickedPoint * point = this->pickUp();
  const SoVolumeRenderDetail * detail = this->detailOf(point);
  ASSERT_NE(detail, nullptr);
  ASSERT_EQ(detail->getProfileDataPos(), 2);
  EXPECT_EQ(detail->getProfileValue(0), 0x12u);
  EXPECT_EQ(detail->getProfileValue(1), 0xFFu);
}

TEST_F(VolumePick, ProfileValueOutsideTheProfileIsZeroAndFillsNothing)
{
  this->column({ 10, 20, 30, 40 });
  const SoPickedPoint * point = this->pickUp();
  const SoVolumeRenderDetail * detail = this->detailOf(point);
  ASSERT_NE(detail, nullptr);
  // One below the first index, one past the last (3), and one far beyond.
  for (int index : { -1, 4, 1000 }) {
    SbVec3s ijk(9, 9, 9);
    SbVec3f objectpos(9, 9, 9);
    EXPECT_EQ(detail->getProfileValue(index, &ijk, &objectpos), 0u) << index;
    EXPECT_EQ(ijk, SbVec3s(9, 9, 9));
    EXPECT_EQ(objectpos, SbVec3f(9, 9, 9));
  }
}

TEST_F(VolumePick, CopiesOwnTheirProfile)
{
  this->column({ 10, 20, 30, 40 });
  const SoPickedPoint * point = this->pickUp();
  const SoVolumeRenderDetail * detail = this->detailOf(point);
  ASSERT_NE(detail, nullptr);

  std::unique_ptr<SoDetail> copy(detail->copy());
  // This check has to come before the static_cast below, which is valid only for an
  // SoVolumeDetail.
  ASSERT_EQ(copy->getTypeId(), SoVolumeDetail::getClassTypeId());
  const SoVolumeDetail & copied = *static_cast<SoVolumeDetail *>(copy.get());
  // Being attached is not copied: the original belongs to its picked point, the copy to the
  // caller.
  EXPECT_FALSE(copied.isAttached());
  this->action.reset(); // deletes the picked point and its detail
  EXPECT_EQ(profileVoxels(copied), columnUp);
  EXPECT_EQ(copied.getProfileValue(3), 40u);

  SoVolumeDetail assigned;
  // Both objects are destroyed when the test ends, so assignment has to duplicate the records just
  // as copy() does; neither may rely on the other's storage.
  assigned = copied;
  EXPECT_EQ(profileVoxels(assigned), columnUp);
}

TEST_F(VolumePick, ConsecutiveSamplesInOneVoxelGiveOneRecord)
{
  // An oblique ray in the plane z = 0.5 through (0, 0.5) and (4, 1.5):
  // each voxel it crosses once, in ray order.
  this->volume8(SbVec3s(4, 4, 1), SbBox3f(0, 0, 0, 4, 4, 1));
  // With one value everywhere, records can be told apart by voxel index alone; merging samples by
  // equal value would leave a single record.
  std::fill(this->voxels.begin(), this->voxels.end(), 9);
  // y rises by 0.25 per unit of x, from 0.5 at x = 0, and reaches 1 exactly at x = 2. The ray
  // therefore passes from voxel (1, 0) through the shared corner to (2, 1), with neither (2, 0)
  // nor (1, 1) in between.
  const SoPickedPoint * point =
    this->pick(SbVec3f(-1, 0.25f, 0.5f), SbVec3f(1, 0.25f, 0));
  const SoVolumeRenderDetail * detail = this->detailOf(point);
  ASSERT_NE(detail, nullptr);
  const std::vector<SbVec3s> list = profileVoxels(*detail);
  const std::vector<SbVec3s> crossed = {
    SbVec3s(0, 0, 0), SbVec3s(1, 0, 0), SbVec3s(2, 1, 0), SbVec3s(3, 1, 0)
  };
  EXPECT_EQ(list, crossed);
}

// Ends the test program with a failure when a walk is still running
// after the given seconds: a walk that never ends cannot be stopped
// from outside, and the process would hang until CTest's timeout.
class WalkDeadline {
public:
  explicit WalkDeadline(unsigned int seconds)
  {
    // The handler is installed before the alarm is armed, since an unhandled SIGALRM would end the
    // process without the message. The destructor goes the other way: it cancels the alarm first,
    // then restores the default.
    signal(SIGALRM, WalkDeadline::expire);
    alarm(seconds);
  }
  ~WalkDeadline()
  {
    alarm(0);
    signal(SIGALRM, SIG_DFL);
  }
  // The process has a single alarm, so the destructor of a copy would cancel the deadline while
  // the original still counts on it.
  WalkDeadline(const WalkDeadline &) = delete;
  WalkDeadline & operator=(const WalkDeadline &) = delete;

private:
  // Static because signal() takes a plain function pointer. It may interrupt the walk anywhere,
  // even inside an allocation, so it keeps to write and _exit, which are allowed in a signal
  // handler; stdio and exit() are not.
  static void expire(int)
  {
    static const char message[] = "FAILED: the walk did not end before its deadline\n";
    const ssize_t written = write(STDERR_FILENO, message, sizeof(message) - 1);
    (void)written;
    _exit(1);
  }
};

// setDetails called directly from inside a pick traversal, for segments
// the node would never hand it.
class VolumeWalk : public VolumePick {
protected:
  // The reader takes the place of the render node at the end of the scene, so its callback runs
  // with the state left by the nodes before it. The callback calls setDetails with the segment and
  // detail that walk() stored.
  void SetUp(void) override
  {
    VolumePick::SetUp();
    this->root->removeChild(this->volumerender);
    this->reader = new StateReader([this](SoAction * a, SoState * state) {
      if (!a->isOfType(SoRayPickAction::getClassTypeId())) return;
      // Sets up the action's ray in the object space of the current model matrix, which
      // intersections given in object space depend on.
      static_cast<SoRayPickAction *>(a)->setObjectSpace();
      this->current->setDetails(this->start, this->end, state, this->reader);
    });
    this->root->addChild(this->reader);
  }

  // Walks start..end with the state of a pick traversal at the reader.
  void walk(const SbVec3f & from, const SbVec3f & to, SoVolumeDetail & detail)
  {
    // The members must be set before pick(), because the callback reads them during that
    // traversal.
    this->start = from;
    this->end = to;
    this->current = &detail;
    // The ray triggers the traversal and starts one unit below the segment, so that points on it
    // lie ahead of the ray's origin. The segment walked comes from the members, not from this ray.
    this->pick(SbVec3f(from[0], from[1], from[2] - 1), SbVec3f(0, 0, 1));
  }

  StateReader * reader;
  SbVec3f start, end;
  // Not owned; it has to stay alive until the pick has returned.
  SoVolumeDetail * current;
};

TEST_F(VolumeWalk, FlatBoxEndsWithoutWalking)
{
  this->volume8(SbVec3s(4, 4, 1), SbBox3f(0, 0, 0, 4, 4, 0));
  std::fill(this->voxels.begin(), this->voxels.end(), 9);
  // May live on the stack because the walk must not attach it; an attached detail is deleted by
  // its picked point.
  SoVolumeDetail detail;
  this->walk(SbVec3f(0.5f, 0.5f, 0), SbVec3f(0.5f, 0.5f, 0), detail);
  EXPECT_EQ(detail.getProfileDataPos(), 0);
  EXPECT_FALSE(detail.isAttached());
}

TEST_F(VolumeWalk, VoxelsBelowTheFloatResolutionEndTheWalk)
{
  // Positions near 1e7 step by 1 in float; 4096 voxels share one unit.
  const float base = 1.0e7f;
  // A voxel is 1/4096 thick, about 0.00024. Adding that to 1e7 in float gives 1e7 again, so a loop
  // that merely adds steps would never reach the end.
  this->volume8(SbVec3s(1, 1, 4096), SbBox3f(base, base, base, base + 1, base + 1, base + 1));
  std::fill(this->voxels.begin(), this->voxels.end(), 9);
  SoVolumeDetail * detail = new SoVolumeDetail;
  {
    // A walk that does not end fails here, not at the CTest timeout.
    const WalkDeadline deadline(20);
    this->walk(SbVec3f(base, base, base), SbVec3f(base, base, base + 1), *detail);
  }
  // Only an upper bound, one record per voxel, since float rounding decides which voxels are hit.
  EXPECT_LE(detail->getProfileDataPos(), 4096);
  // Once attached, the detail is deleted with its picked point, and deleting it here as well would
  // free it twice.
  if (!detail->isAttached()) delete detail;
}

// A segment far longer than the volume (a caller's ray clipped to
// nothing) takes at most four steps per voxel along the axes, not one per
// half voxel of its length, and still lists the voxels it crosses.
TEST_F(VolumeWalk, FarLongerSegmentEndsAtOnce)
{
  this->column({ 9, 9, 9, 9 });
  SoVolumeDetail * detail = new SoVolumeDetail;
  {
    const WalkDeadline deadline(10);
    this->walk(SbVec3f(0.5f, 0.5f, 0), SbVec3f(0.5f, 0.5f, 1.0e9f), *detail);
  }
  EXPECT_EQ(detail->getProfileDataPos(), 1);
  if (!detail->isAttached()) delete detail;
}

TEST_F(VolumeWalk, DetailAttachedOnlyWhenAPointWasAdded)
{
  this->column({ 0, 0, 0, 0 });
  SoVolumeDetail transparent;
  this->walk(SbVec3f(0.5f, 0.5f, 0), SbVec3f(0.5f, 0.5f, 4), transparent);
  EXPECT_FALSE(transparent.isAttached());
  // The profile is filled even when no voxel is visible and no point is added.
  EXPECT_EQ(profileVoxels(transparent), columnUp);
  EXPECT_EQ(this->action->getPickedPoint(), nullptr);

  this->column({ 0, 3, 0, 0 });
  // On the heap because this walk is expected to hand it over to a picked point.
  SoVolumeDetail * opaque = new SoVolumeDetail;
  this->walk(SbVec3f(0.5f, 0.5f, 0), SbVec3f(0.5f, 0.5f, 4), *opaque);
  ASSERT_TRUE(opaque->isAttached()); // now owned by the picked point
  const SoPickedPoint * point = this->action->getPickedPoint();
  ASSERT_NE(point, nullptr);
  // The point holds the very object passed in, not a copy, and files it under the node given to
  // setDetails, here the reader.
  EXPECT_EQ(point->getDetail(this->reader), opaque);
}
