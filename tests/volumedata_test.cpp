// SoVolumeData: publishing the volume, the size and page rules, the
// histogram, resampling, the stubs, and loading fileName.

#include <cfloat>
#include <functional>
#include <numeric>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/actions/SoRayPickAction.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/SbViewportRegion.h>

#include <DarezoZid/elements/PyxVoxelBlockElement.h>
#include <DarezoZid/nodes/SoVolumeData.h>
#include <DarezoZid/readers/SoVRVolFileReader.h>

#include "DarezoZid/elements/PyxCompressedTexturesElement.h"
#include "DarezoZid/elements/PyxPageSizeElement.h"
#include "DarezoZid/elements/PyxPalettedTexturesElement.h"
#include "DarezoZid/elements/PyxStorageHintElement.h"

#include "MessageCapture.h"
#include "NonRegularFiles.h"
#include "SceneText.h"
#include "StateReader.h"
#include "VolFileWriter.h"

using orvane_test::MessageCapture;
using orvane_test::StateReader;
using orvane_test::TempDir;
using orvane_test::sharedFile;

namespace {

// A node with a volume, owned by the fixture.
class VolumeDataTest : public ::testing::Test {
protected:
  // Coin nodes start with no reference. The one held here keeps the node alive when a test adds it
  // to a scene and then releases the root. A test that swaps the node must reference the new one,
  // since the destructor releases whatever is here.
  VolumeDataTest(void) : node(new SoVolumeData) { this->node->ref(); }
  ~VolumeDataTest() override { this->node->unref(); }

  // A dx x dy x dz 8-bit volume whose voxels hold their index.
  void indexVolume(short dx, short dy, short dz)
  {
    this->voxels.resize(size_t(dx) * dy * dz);
    std::iota(this->voxels.begin(), this->voxels.end(), 0);
    // The node works on this buffer and does not copy it. The vector must therefore stay in place
    // while the node uses it, and resizing it calls for a new setVolumeData, as done here. At
    // teardown the node is released in the destructor body, before the vector goes.
    this->node->setVolumeData(SbVec3s(dx, dy, dz), this->voxels.data());
  }

  SoVolumeData * node;
  std::vector<uint8_t> voxels;
};

// Reads through getVoxelValue rather than the raw pointer, so the node's own lookup is tested for
// both voxel sizes. x runs fastest, which gives 0, 1, 2 and so on for an index volume.
std::vector<uint32_t>
voxelsOf(SoVolumeData * node)
{
  SbVec3s dims;
  void * data;
  SoVolumeData::DataType type;
  EXPECT_TRUE(node->getVolumeData(dims, data, type));
  std::vector<uint32_t> values;
  for (short z = 0; z < dims[2]; z++)
    for (short y = 0; y < dims[1]; y++)
      for (short x = 0; x < dims[0]; x++)
        values.push_back(node->getVoxelValue(SbVec3s(x, y, z)));
  return values;
}

// Takes both corners, because setVolumeSize can put the box anywhere and not just around the
// origin.
void
expectBox(const SbBox3f & box, const SbVec3f & min, const SbVec3f & max)
{
  for (int axis = 0; axis < 3; axis++) {
    EXPECT_FLOAT_EQ(box.getMin()[axis], min[axis]) << "axis " << axis;
    EXPECT_FLOAT_EQ(box.getMax()[axis], max[axis]) << "axis " << axis;
  }
}

// --- publishing ---------------------------------------------------------------

enum ActionKind { CALLBACK, BOUNDING_BOX, PICK };

struct ActionCase {
  const char * name;
  ActionKind kind;
};

void
applyAction(ActionKind kind, SoNode * root)
{
  const SbViewportRegion viewport(64, 64);
  switch (kind) {
  case CALLBACK: { SoCallbackAction a; a.apply(root); break; }
  case BOUNDING_BOX: { SoGetBoundingBoxAction a(viewport); a.apply(root); break; }
  // The ray goes through the middle of the 64x64 viewport. What it hits is of no interest; the
  // pick is there for its traversal.
  case PICK: {
    SoRayPickAction a(viewport);
    a.setPoint(SbVec2s(32, 32));
    a.apply(root);
    break;
  }
  }
}

class VolumeDataPublish : public VolumeDataTest,
                          public ::testing::WithParamInterface<ActionCase> {};

} // namespace

TEST_P(VolumeDataPublish, VolumeReachesTheVoxelBlockElement)
{
  // Neither the type nor the shape is the simplest one: 16-bit voxels and three different
  // dimensions show a mixed-up axis or a wrong voxel size.
  std::vector<uint16_t> voxels(4 * 2 * 1, 7);
  this->node->setVolumeData(SbVec3s(4, 2, 1), voxels.data(), SoVolumeData::UNSIGNED_16BIT);
  SoSeparator * root = new SoSeparator;
  root->ref();
  root->addChild(this->node);
  int seen = 0;
  // The reader node comes after the volume in the separator, so it sees the state the volume has
  // left. Placed before it, it would see the state without the volume.
  root->addChild(new StateReader([&](SoAction *, SoState * state) {
    const PyxVoxelBlockElement * elem = PyxVoxelBlockElement::getInstance(state);
    ASSERT_NE(elem, nullptr);
    EXPECT_EQ(elem->getNodeId(), this->node->getNodeId());
    EXPECT_EQ(elem->getBytesPrVoxel(), 2u);
    EXPECT_EQ(elem->getVoxelCubeDimensions(), SbVec3s(4, 2, 1));
    // The element hands out the caller's own pointer; the voxels are not copied on the way.
    EXPECT_EQ(elem->getVoxels(), reinterpret_cast<const uint8_t *>(voxels.data()));
    expectBox(elem->getUnitDimensionsBox(), SbVec3f(-1, -0.5f, -0.25f),
              SbVec3f(1, 0.5f, 0.25f));
    seen++;
  }));
  applyAction(GetParam().kind, root);
  // The checks in the callback prove nothing if it never runs. A null element also ends here,
  // since the ASSERT leaves only the lambda and the counter stays 0.
  EXPECT_EQ(seen, 1);
  root->unref();
}

INSTANTIATE_TEST_SUITE_P(
  Actions, VolumeDataPublish,
  ::testing::Values(ActionCase{"Callback", CALLBACK},
                    ActionCase{"BoundingBox", BOUNDING_BOX},
                    ActionCase{"Pick", PICK}),
  [](const ::testing::TestParamInfo<ActionCase> & info) { return info.param.name; });

TEST_F(VolumeDataTest, FreshNodeHasNoVolume)
{
  SbVec3s dims;
  void * data;
  SoVolumeData::DataType type;
  EXPECT_FALSE(this->node->getVolumeData(dims, data, type));
  EXPECT_EQ(this->node->getReader(), nullptr);
  EXPECT_TRUE(this->node->getVolumeSize().isEmpty());
  EXPECT_EQ(this->node->getPageSize(), SbVec3s(128, 128, 128));
  EXPECT_EQ(this->node->getTexMemorySize(), 0);
  EXPECT_EQ(this->node->getVoxelValue(SbVec3s(0, 0, 0)), 0u);
  int length = -1;
  // Length and pointer start at values that can't be results, to show that a failed call resets
  // both. The pointer is never followed.
  int * histogram = reinterpret_cast<int *>(1);
  EXPECT_FALSE(this->node->getHistogram(length, histogram));
  EXPECT_EQ(length, 0);
  EXPECT_EQ(histogram, nullptr);

  SoSeparator * root = new SoSeparator;
  root->ref();
  root->addChild(this->node);
  bool seen = false;
  // A node without a volume still sets the element, with dimensions 0 and no voxels. Code that
  // draws has to ask isValidVolume() and can't go by the element being there.
  root->addChild(new StateReader([&](SoAction *, SoState * state) {
    const PyxVoxelBlockElement * elem = PyxVoxelBlockElement::getInstance(state);
    EXPECT_EQ(elem->getVoxelCubeDimensions(), SbVec3s(0, 0, 0));
    EXPECT_EQ(elem->getVoxels(), nullptr);
    EXPECT_FALSE(elem->isValidVolume());
    seen = true;
  }));
  applyAction(CALLBACK, root);
  EXPECT_TRUE(seen);
  root->unref();
}

// --- sizes ------------------------------------------------------------------

TEST_F(VolumeDataTest, PageSizeAndTextureMemory)
{
  // The single number sets all three axes; the vector form lets them differ, as long as each is a
  // power of two.
  this->node->setPageSize(64);
  EXPECT_EQ(this->node->getPageSize(), SbVec3s(64, 64, 64));
  this->node->setPageSize(SbVec3s(16, 32, 256));
  EXPECT_EQ(this->node->getPageSize(), SbVec3s(16, 32, 256));
  this->node->setTexMemorySize(16);
  EXPECT_EQ(this->node->getTexMemorySize(), 16);
  // 2047 is the largest size taken, as 2048 is refused below. It also becomes the value that each
  // refused call must leave in place.
  this->node->setTexMemorySize(2047);
  EXPECT_EQ(this->node->getTexMemorySize(), 2047);

  // Sizes beyond the texel count or leaving no room: one warning each,
  // and the size kept.
  for (int refused : { 2048, 0, -5 }) {
    SCOPED_TRACE(refused);
    MessageCapture capture;
    this->node->setTexMemorySize(refused);
    EXPECT_EQ(this->node->getTexMemorySize(), 2047);
    EXPECT_EQ(capture.count(), 1u) << capture.dump();
    EXPECT_TRUE(capture.contains(SoDebugError::WARNING, "SoVolumeData::setTexMemorySize",
                                 "keeping 2047")) << capture.dump();
  }
}

// A data type outside the enum (a cast from a wrong number) is refused
// with one error, and the volume held before is kept.
TEST_F(VolumeDataTest, DataTypeOutsideTheEnumIsRefused)
{
  uint8_t voxels[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
  this->node->setVolumeData(SbVec3s(2, 2, 2), voxels, SoVolumeData::UNSIGNED_8BIT);
  // Dimensions, pointer and type all differ from the first volume, so a call that changed only
  // some of them before refusing would show. 27 values of 16 bits cover the 3x3x3 grid at either
  // voxel size.
  uint16_t other[27] = { 0 };
  for (int raw : { 2, -1, 1000 }) {
    SCOPED_TRACE(raw);
    MessageCapture capture;
    this->node->setVolumeData(SbVec3s(3, 3, 3), other, static_cast<SoVolumeData::DataType>(raw));
    ASSERT_EQ(capture.count(), 1u) << capture.dump();
    EXPECT_TRUE(capture.contains(SoDebugError::ERROR, "SoVolumeData::setVolumeData",
                                 "data type " + std::to_string(raw))) << capture.dump();
    SbVec3s dimensions;
    void * data = nullptr;
    SoVolumeData::DataType kept;
    ASSERT_TRUE(this->node->getVolumeData(dimensions, data, kept));
    EXPECT_EQ(dimensions, SbVec3s(2, 2, 2));
    // The very same pointer has to come back, not just equal voxels.
    EXPECT_EQ(data, voxels);
    EXPECT_EQ(kept, SoVolumeData::UNSIGNED_8BIT);
  }
}

namespace {

struct PageSizeCase {
  const char * name;
  // A function instead of a value, so that the int and the vector form of setPageSize fit in one
  // table.
  std::function<void(SoVolumeData *)> set;
};

class VolumeDataBadPageSize : public VolumeDataTest,
                              public ::testing::WithParamInterface<PageSizeCase> {};

} // namespace

TEST_P(VolumeDataBadPageSize, IsRefusedAndTheOldSizeKept)
{
  // The axes are not all equal and differ from the default of 128, so both a partial change and a
  // fall back to the default would be noticed.
  this->node->setPageSize(SbVec3s(32, 32, 64));
  MessageCapture capture;
  GetParam().set(this->node);
  EXPECT_EQ(this->node->getPageSize(), SbVec3s(32, 32, 64));
  EXPECT_EQ(capture.count(), 1u) << capture.dump();
  EXPECT_TRUE(capture.contains(SoDebugError::WARNING, "SoVolumeData::setPageSize"))
    << capture.dump();
}

// 65536 is a power of two, but as a short it becomes 0. -32768 has a single bit set as a short, so
// a bit test for powers of two would let it pass without a check of the sign. Each vector case has
// one bad axis among good ones, which means every axis has to be tested before any is stored.
INSTANTIATE_TEST_SUITE_P(
  Sizes, VolumeDataBadPageSize,
  ::testing::Values(
    PageSizeCase{"Zero", [](SoVolumeData * n) { n->setPageSize(0); }},
    PageSizeCase{"Negative", [](SoVolumeData * n) { n->setPageSize(-64); }},
    PageSizeCase{"NotPowerOfTwo", [](SoVolumeData * n) { n->setPageSize(48); }},
    PageSizeCase{"NarrowsToZero", [](SoVolumeData * n) { n->setPageSize(65536); }},
    PageSizeCase{"VectorZero", [](SoVolumeData * n) { n->setPageSize(SbVec3s(64, 0, 64)); }},
    PageSizeCase{"VectorNegative", [](SoVolumeData * n) { n->setPageSize(SbVec3s(64, 64, -32768)); }},
    PageSizeCase{"VectorNotPowerOfTwo", [](SoVolumeData * n) { n->setPageSize(SbVec3s(64, 96, 64)); }}),
  [](const ::testing::TestParamInfo<PageSizeCase> & info) { return info.param.name; });

TEST_F(VolumeDataTest, VolumeSizeRules)
{
  // No box is set yet, so it follows the grid: 4x2x2 divided by 4 gives half-extents of 1, 0.5 and
  // 0.5.
  this->indexVolume(4, 2, 2);
  expectBox(this->node->getVolumeSize(), SbVec3f(-1, -0.5f, -0.5f), SbVec3f(1, 0.5f, 0.5f));

  // Only the x component of volumeboxmin tells whether the box is set.
  this->node->volumeboxmax = SbVec3f(5, 5, 5);
  expectBox(this->node->getVolumeSize(), SbVec3f(-1, -0.5f, -0.5f), SbVec3f(1, 0.5f, 0.5f));

  // Writes both fields at once, after which the box is used as given. A minimum x of 0 counts as
  // set.
  this->node->setVolumeSize(SbBox3f(0, 1, 2, 10, 11, 12));
  expectBox(this->node->getVolumeSize(), SbVec3f(0, 1, 2), SbVec3f(10, 11, 12));
  EXPECT_EQ(this->node->volumeboxmin.getValue(), SbVec3f(0, 1, 2));
  EXPECT_EQ(this->node->volumeboxmax.getValue(), SbVec3f(10, 11, 12));
}

TEST_F(VolumeDataTest, VoxelValuesInsideAndOutsideTheGrid)
{
  // No voxel is 0, so the zeros expected below can only come from the range check. The values 700
  // and 65535 would be cut if the lookup read single bytes.
  std::vector<uint16_t> voxels = { 1, 2, 3, 4, 5, 6, 700, 65535 };
  this->node->setVolumeData(SbVec3s(2, 2, 2), voxels.data(), SoVolumeData::UNSIGNED_16BIT);
  EXPECT_EQ(voxelsOf(this->node), std::vector<uint32_t>(voxels.begin(), voxels.end()));
  // One past the end on x, below zero on y, one past the end on z: outside the grid the answer is
  // 0, without reading memory.
  EXPECT_EQ(this->node->getVoxelValue(SbVec3s(2, 0, 0)), 0u);
  EXPECT_EQ(this->node->getVoxelValue(SbVec3s(0, -1, 0)), 0u);
  EXPECT_EQ(this->node->getVoxelValue(SbVec3s(0, 0, 2)), 0u);
}

TEST_F(VolumeDataTest, SignificantBitsAreIgnoredWithAWarning)
{
  MessageCapture capture;
  std::vector<uint8_t> voxels(8);
  // The 7 is dropped with a warning, but the volume itself is taken, as the pointer check below
  // shows.
  this->node->setVolumeData(SbVec3s(2, 2, 2), voxels.data(), SoVolumeData::UNSIGNED_8BIT, 7);
  EXPECT_TRUE(capture.contains(SoDebugError::WARNING, "SoVolumeData::setVolumeData",
                               "support for non-default number of significant bits is "
                               "not yet implemented -- ignoring"));
  SbVec3s dims;
  void * data;
  SoVolumeData::DataType type;
  // Starts at 5 to show that the call really writes its default of 0.
  int bits = 5;
  EXPECT_TRUE(this->node->getVolumeData(dims, data, type, &bits));
  EXPECT_EQ(bits, 0);
  EXPECT_EQ(data, voxels.data());
  EXPECT_TRUE(capture.contains(SoDebugError::WARNING, "SoVolumeData::getVolumeData",
                               "returning default value"));
}

// --- histogram ----------------------------------------------------------------

TEST_F(VolumeDataTest, HistogramCountsEveryVoxelAndFollowsNewData)
{
  std::vector<uint8_t> first = { 0, 0, 5, 5, 5, 255, 255, 9 };
  this->node->setVolumeData(SbVec3s(2, 2, 2), first.data());
  int length = 0;
  int * counts = NULL;
  ASSERT_TRUE(this->node->getHistogram(length, counts));
  ASSERT_EQ(length, 256);
  EXPECT_EQ(counts[0], 2);
  EXPECT_EQ(counts[5], 3);
  EXPECT_EQ(counts[9], 1);
  EXPECT_EQ(counts[255], 2);
  // The counts add up to the 8 voxels, so none is lost or counted twice.
  EXPECT_EQ(std::accumulate(counts, counts + length, 0), 8);

  std::vector<uint16_t> second = { 300, 300, 65535, 1 };
  this->node->setVolumeData(SbVec3s(4, 1, 1), second.data(), SoVolumeData::UNSIGNED_16BIT);
  // The table has to be built again for the new volume: its length goes from 256 to 65536 with the
  // voxel size. The count for 5, which was 3 before, must now be 0. The test doesn't free the
  // tables it is given.
  ASSERT_TRUE(this->node->getHistogram(length, counts));
  ASSERT_EQ(length, 65536);
  EXPECT_EQ(counts[300], 2);
  EXPECT_EQ(counts[65535], 1);
  EXPECT_EQ(counts[1], 1);
  EXPECT_EQ(counts[5], 0);
}

// --- resampling ---------------------------------------------------------------

namespace {

struct ResampleCase {
  const char * name;
  SbVec3s dims;
  SoVolumeData::SubMethod method;
  SbVec3s expecteddims;
  std::vector<uint32_t> expected;
  // The index volume backwards (15 down to 0): the largest voxel of a
  // block comes first, not last.
  bool descending = false;
};

class VolumeDataResample : public VolumeDataTest,
                           public ::testing::WithParamInterface<ResampleCase> {};

} // namespace

TEST_P(VolumeDataResample, OfTheIndexVolume)
{
  const ResampleCase & c = GetParam();
  this->indexVolume(4, 2, 2);
  std::vector<uint8_t> backwards(16);
  for (int i = 0; i < 16; i++) backwards[i] = uint8_t(15 - i);
  if (c.descending) this->node->setVolumeData(SbVec3s(4, 2, 2), backwards.data());
  // A box unlike the default one, to show that the resampled node takes over the size of its
  // source and doesn't work out a new one from the smaller grid.
  this->node->setVolumeSize(SbBox3f(0, 0, 0, 4, 2, 2));
  SoVolumeData * resampled = this->node->reSampling(c.dims, c.method);
  ASSERT_NE(resampled, nullptr);
  // The new node comes without a reference, so the caller takes one and releases it at the end.
  resampled->ref();
  SbVec3s dims;
  void * data;
  SoVolumeData::DataType type;
  ASSERT_TRUE(resampled->getVolumeData(dims, data, type));
  EXPECT_EQ(dims, c.expecteddims);
  EXPECT_EQ(type, SoVolumeData::UNSIGNED_8BIT);
  EXPECT_EQ(voxelsOf(resampled), c.expected);
  expectBox(resampled->getVolumeSize(), SbVec3f(0, 0, 0), SbVec3f(4, 2, 2));
  // The source is left as it was.
  EXPECT_EQ(voxelsOf(this->node).size(), 16u);
  resampled->unref();
}

// Going from 4x2x2 to 2x1x1 makes two blocks of eight voxels. The first holds 0, 1, 4, 5, 8, 9, 12
// and 13: nearest takes 0, maximum 13, and the average 52 / 8 = 6.5 is cut to 6. The second holds
// 2, 3, 6, 7, 10, 11, 14 and 15, which gives 2, 15 and 68 / 8 = 8.5, cut to 8. A request larger
// than the source is held to the source's dimensions on each axis.
INSTANTIATE_TEST_SUITE_P(
  Methods, VolumeDataResample,
  ::testing::Values(
    ResampleCase{"Nearest", SbVec3s(2, 1, 1), SoVolumeData::NEAREST, SbVec3s(2, 1, 1), {0, 2}},
    ResampleCase{"Maximum", SbVec3s(2, 1, 1), SoVolumeData::MAXIMUM, SbVec3s(2, 1, 1), {13, 15}},
    ResampleCase{"Average", SbVec3s(2, 1, 1), SoVolumeData::AVERAGE, SbVec3s(2, 1, 1), {6, 8}},
    ResampleCase{"NeverEnlarges", SbVec3s(8, 8, 8), SoVolumeData::NEAREST, SbVec3s(4, 2, 2),
                 {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
    ResampleCase{"OneAxis", SbVec3s(4, 2, 1), SoVolumeData::MAXIMUM, SbVec3s(4, 2, 1),
                 {8, 9, 10, 11, 12, 13, 14, 15}},
    ResampleCase{"MaximumComingFirst", SbVec3s(2, 1, 1), SoVolumeData::MAXIMUM,
                 SbVec3s(2, 1, 1), {15, 13}, true},
    ResampleCase{"AverageOfADescendingVolume", SbVec3s(2, 1, 1), SoVolumeData::AVERAGE,
                 SbVec3s(2, 1, 1), {8, 6}, true},
    // Only the voxels of the target are made, however large the request.
    ResampleCase{"HugeRequestKeepsTheVolume", SbVec3s(32767, 32767, 32767),
                 SoVolumeData::NEAREST, SbVec3s(4, 2, 2),
                 {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}}),
  [](const ::testing::TestParamInfo<ResampleCase> & info) { return info.param.name; });

TEST_F(VolumeDataTest, ResamplingSixteenBitAverage)
{
  std::vector<uint16_t> voxels = { 1000, 3000, 60000, 65535 };
  this->node->setVolumeData(SbVec3s(4, 1, 1), voxels.data(), SoVolumeData::UNSIGNED_16BIT);
  SoVolumeData * resampled = this->node->reSampling(SbVec3s(2, 1, 1), SoVolumeData::AVERAGE);
  ASSERT_NE(resampled, nullptr);
  resampled->ref();
  // (1000 + 3000) / 2 is 2000. 60000 + 65535 = 125535 no longer fits in 16 bits, so the sum needs
  // a wider type; half of it, 62767.5, is cut to 62767.
  EXPECT_EQ(voxelsOf(resampled), (std::vector<uint32_t>{2000, 62767}));
  resampled->unref();
}

TEST_F(VolumeDataTest, ResamplingWithoutDataOrWithEmptyDimensionsGivesNoNode)
{
  MessageCapture capture;
  // The caller must be ready for a null pointer: without a volume, or with any dimension of 0 or
  // less, there is a warning and no node.
  EXPECT_EQ(this->node->reSampling(SbVec3s(2, 2, 2), SoVolumeData::NEAREST), nullptr);
  EXPECT_TRUE(capture.contains(SoDebugError::WARNING, "SoVolumeData::reSampling"));
  this->indexVolume(4, 2, 2);
  capture.clear();
  EXPECT_EQ(this->node->reSampling(SbVec3s(2, 0, 2), SoVolumeData::NEAREST), nullptr);
  EXPECT_EQ(this->node->reSampling(SbVec3s(-2, 1, 1), SoVolumeData::AVERAGE), nullptr);
  EXPECT_EQ(capture.count(SoDebugError::WARNING), 2u) << capture.dump();
}

// --- stubs --------------------------------------------------------------------

namespace {

// The name serves twice, as the name of the test and as the method expected in the source of the
// message, so it must be spelled exactly like the method.
struct StubCase {
  const char * name;
  std::function<void(SoVolumeData *)> call;
};

class VolumeDataStub : public VolumeDataTest,
                       public ::testing::WithParamInterface<StubCase> {};

} // namespace

TEST_P(VolumeDataStub, PostsTheStubError)
{
  MessageCapture capture;
  // Some of the lambdas hold checks of their own, on return values and on arguments that a stub
  // must not touch.
  GetParam().call(this->node);
  ASSERT_EQ(capture.count(), 1u) << capture.dump();
  EXPECT_TRUE(capture.contains(SoDebugError::ERROR,
                               std::string("SoVolumeData::") + GetParam().name,
                               "not yet implemented -- just a stub"))
    << capture.dump();
}

INSTANTIATE_TEST_SUITE_P(
  Operations, VolumeDataStub,
  ::testing::Values(
    StubCase{"getMinMax", [](SoVolumeData * n) {
      // Distinct start values show that the stub leaves the caller's variables alone, so a caller
      // that ignores the FALSE goes on with its old numbers.
      int min = 3, max = 4;
      EXPECT_FALSE(n->getMinMax(min, max));
      EXPECT_EQ(min, 3);
      EXPECT_EQ(max, 4);
    }},
    StubCase{"subSetting", [](SoVolumeData * n) {
      EXPECT_EQ(n->subSetting(SbBox3s(0, 0, 0, 1, 1, 1)), nullptr);
    }},
    StubCase{"updateRegions", [](SoVolumeData * n) { n->updateRegions(NULL, 0); }},
    StubCase{"enableSubSampling", [](SoVolumeData * n) { n->enableSubSampling(TRUE); }},
    StubCase{"enableAutoSubSampling", [](SoVolumeData * n) { n->enableAutoSubSampling(TRUE); }},
    StubCase{"enableAutoUnSampling", [](SoVolumeData * n) { n->enableAutoUnSampling(TRUE); }},
    StubCase{"unSample", [](SoVolumeData * n) { n->unSample(); }},
    StubCase{"setSubSamplingMethod", [](SoVolumeData * n) {
      n->setSubSamplingMethod(SoVolumeData::MAXIMUM);
    }},
    StubCase{"setSubSamplingLevel", [](SoVolumeData * n) {
      n->setSubSamplingLevel(SbVec3s(1, 1, 1), SbVec3s(2, 2, 2));
    }},
    StubCase{"getSubSamplingLevel", [](SoVolumeData * n) {
      SbVec3s roi(7, 7, 7), secondary(8, 8, 8);
      n->getSubSamplingLevel(roi, secondary);
      EXPECT_EQ(roi, SbVec3s(7, 7, 7));
    }}),
  [](const ::testing::TestParamInfo<StubCase> & info) { return info.param.name; });

// Unlike the stubs above, these calls must stay silent. They answer that sampling is off and the
// method is NEAREST, and loadRegions with no regions does nothing that can be seen here.
TEST_F(VolumeDataTest, QueriesWithoutMessages)
{
  MessageCapture capture;
  EXPECT_FALSE(this->node->isSubSamplingEnabled());
  EXPECT_FALSE(this->node->isAutoSubSamplingEnabled());
  EXPECT_FALSE(this->node->isAutoUnSamplingEnabled());
  EXPECT_EQ(this->node->getSubSamplingMethod(), SoVolumeData::NEAREST);
  this->node->loadRegions(NULL, 0, NULL, NULL);
  EXPECT_EQ(capture.count(), 0u) << capture.dump();
}

// --- files ----------------------------------------------------------------------

TEST_F(VolumeDataTest, FileNameLoadsTheVolume)
{
  // Setting the field loads the file at once, with no traversal needed. The temporary string lives
  // until the end of this statement.
  this->node->fileName = sharedFile("control/example_2x2x2_u8.vol").c_str();
  EXPECT_EQ(voxelsOf(this->node), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  expectBox(this->node->getVolumeSize(), SbVec3f(-1, -1, -1), SbVec3f(1, 1, 1));
  // The node makes its own file reader for a named file; the cast checks the type of the reader
  // now in use.
  EXPECT_NE(dynamic_cast<SoVRVolFileReader *>(this->node->getReader()), nullptr);

  // A second file replaces the first.
  this->node->fileName = sharedFile("control/example_4x2x1_scale112.vol").c_str();
  expectBox(this->node->getVolumeSize(), SbVec3f(-1, -0.5f, -0.5f), SbVec3f(1, 0.5f, 0.5f));
}

namespace {

// One way for a file name to fail, with the message it must give. The source tells which step
// refused: readNamedFile for the name itself, the file reader for the content.
struct KeptCase {
  const char * name;
  std::string filename; // under the shared data folder when shared
  bool shared;
  SoDebugError::Severity severity;
  const char * source;
  std::string text;
};

class VolumeDataKeepsData : public VolumeDataTest,
                            public ::testing::WithParamInterface<KeptCase> {};

} // namespace

TEST_P(VolumeDataKeepsData, WhenTheFileCannotBeUsed)
{
  const KeptCase & c = GetParam();
  this->indexVolume(2, 2, 1);
  // Only the address is kept, to see that the very same reader is still in use afterwards. A new
  // reader holding equal voxels would not pass.
  SoVolumeReader * before = this->node->getReader();
  MessageCapture capture;
  // A name that is not shared goes in as it stands, so the empty one stays empty and the missing
  // one stays relative and is looked for in the search directories.
  const std::string filename = c.shared ? sharedFile(c.filename) : c.filename;
  this->node->fileName = filename.c_str();
  ASSERT_EQ(capture.count(), 1u) << capture.dump();
  EXPECT_TRUE(capture.contains(c.severity, c.source, c.text)) << capture.dump();
  EXPECT_EQ(this->node->getReader(), before);
  EXPECT_EQ(voxelsOf(this->node), (std::vector<uint32_t>{0, 1, 2, 3}));
}

// Problems with the name are warnings, problems with the content are errors. Either way the new
// file has to be read and judged before the old reader is given up.
INSTANTIATE_TEST_SUITE_P(
  Files, VolumeDataKeepsData,
  ::testing::Values(
    KeptCase{"Empty", "", false, SoDebugError::WARNING, "SoVolumeDataP::readNamedFile",
             "Undefined filename in SoVolumeData"},
    KeptCase{"NotFound", "no-such-volume.vol", false, SoDebugError::WARNING,
             "SoVolumeDataP::readNamedFile",
             "Could not find file 'no-such-volume.vol' anywhere."},
    KeptCase{"Broken", "bad/short_voxels.vol", true, SoDebugError::ERROR,
             "SoVRVolFileReader::setUserData", "short_voxels.vol"},
    KeptCase{"Overflowing", "bad/overflow_product.vol", true, SoDebugError::ERROR,
             "SoVRVolFileReader::setUserData", "need 4294967360 bytes"}),
  [](const ::testing::TestParamInfo<KeptCase> & info) { return info.param.name; });

// Coin's file search opens what it tries, and opening a FIFO waits for
// a writer. A name that is not a regular file, given whole or found in
// one of SoInput's directories, is refused at once with one error, and
// the volume stays.
TEST_F(VolumeDataTest, FileNameThatIsNotARegularFileIsRefusedAtOnce)
{
  TempDir dir;
  const std::vector<orvane_test::SpecialFile> specials =
    orvane_test::specialFiles(dir.path(), "v.vol");
  std::vector<std::pair<std::string, orvane_test::SpecialFile>> names;
  for (const orvane_test::SpecialFile & special : specials) names.push_back({ special.path, special });
  // The bare name has no directory, so it is only found through the one added below. It is paired
  // with the first entry, which has to be the FIFO for the expected kind to match.
  names.push_back({ "fifo-v.vol", specials[0] });
  // SoInput's directory list is shared by the whole process, which is why the entry is taken out
  // again at the end of the test.
  SoInput::addDirectoryFirst(dir.path().c_str());
  for (const auto & name : names) {
    SCOPED_TRACE(name.first);
    this->indexVolume(2, 2, 1);
    SoVolumeReader * before = this->node->getReader();
    MessageCapture capture;
    // The time limit turns an open that waits on the FIFO into a failed check instead of a test
    // run that hangs.
    EXPECT_TRUE(orvane_test::finishesWithin(10.0, name.second.path, [&]() {
      this->node->fileName = name.first.c_str();
    })) << "waited on " << name.second.path;
    ASSERT_EQ(capture.count(), 1u) << capture.dump();
    EXPECT_TRUE(capture.contains(SoDebugError::ERROR, "SoVolumeDataP::readNamedFile",
                                 std::string("is ") + name.second.kind + ", not a regular file"))
      << capture.dump();
    EXPECT_EQ(this->node->getReader(), before);
    EXPECT_EQ(voxelsOf(this->node), (std::vector<uint32_t>{0, 1, 2, 3}));
  }
  SoInput::removeDirectory(dir.path().c_str());
}

TEST_F(VolumeDataTest, InvalidFileReaderIsRefused)
{
  this->indexVolume(2, 2, 1);
  SoVRVolFileReader reader;
  MessageCapture capture;
  reader.setUserData(const_cast<char *>(sharedFile("bad/width_0.vol").c_str()));
  // Drops the message from reading the broken file, so that the one looked for below must come
  // from setReader.
  capture.clear();
  this->node->setReader(reader);
  EXPECT_TRUE(capture.contains(SoDebugError::ERROR, "SoVolumeData::setReader"))
    << capture.dump();
  EXPECT_NE(this->node->getReader(), &reader);
  EXPECT_EQ(voxelsOf(this->node), (std::vector<uint32_t>{0, 1, 2, 3}));

  // A valid one is taken, and is not owned by the node.
  reader.setUserData(const_cast<char *>(sharedFile("control/u16_byteorder.vol").c_str()));
  this->node->setReader(reader);
  EXPECT_EQ(this->node->getReader(), &reader);
  EXPECT_EQ(voxelsOf(this->node), (std::vector<uint32_t>{258, 772, 41136, 65535}));
  // The node still points at the local reader, which ends with the test body, while the fixture
  // lets go of its node later. So the node is released here, which also shows that it leaves the
  // reader intact, and a new one is put in place for the destructor.
  this->node->unref();
  this->node = new SoVolumeData;
  this->node->ref();
  EXPECT_TRUE(reader.isValid());
}

TEST(VolumeDataScene, FileNameIsFoundBesideTheSceneFile)
{
  // The volume lies beside the scene file and the process runs in the other directory. A lookup by
  // working directory would therefore miss it, and only the directory of the scene file leads to
  // it.
  TempDir scenedir;
  TempDir otherdir;
  orvane_test::writeFile(scenedir.file("volume.vol"),
                         orvane_test::readFile(sharedFile("control/example_2x2x2_u8.vol")));
  const std::string scene =
    "#Inventor V2.1 ascii\n\nSeparator { SoVolumeData { fileName \"volume.vol\" } }\n";
  orvane_test::writeFile(scenedir.file("scene.iv"),
                         std::vector<uint8_t>(scene.begin(), scene.end()));

  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
  ASSERT_EQ(chdir(otherdir.path().c_str()), 0);
  MessageCapture capture;
  SoInput in;
  ASSERT_TRUE(in.openFile(scenedir.file("scene.iv").c_str()));
  SoSeparator * root = SoDB::readAll(&in);
  in.closeFile();
  // The working directory is put back before the result is checked, so a scene that failed to load
  // doesn't leave later tests in a directory about to be removed.
  ASSERT_EQ(chdir(cwd), 0);
  ASSERT_NE(root, nullptr) << capture.dump();
  root->ref();
  EXPECT_EQ(capture.count(), 0u) << capture.dump();
  // The volume node belongs to the root, so it is read before the root is released and needs no
  // reference of its own.
  SoVolumeData * data = dynamic_cast<SoVolumeData *>(root->getChild(0));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(voxelsOf(data), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  root->unref();
}

TEST(VolumeDataScene, StorageHintIsWrittenByItsFirstName)
{
  SoVolumeData * node = new SoVolumeData;
  node->ref();
  // Set by number, but written by name: for 1 that has to be TEX2D_MULTI.
  node->storageHint = 1;
  const std::string text = orvane_test::writeToString(node);
  EXPECT_NE(text.find("storageHint TEX2D_MULTI"), std::string::npos) << text;
  node->unref();
}

namespace {

// The expected dimensions also give the expected histogram total, so no counts are stored here.
struct RealCase {
  const char * name;
  const char * file;
  SbVec3s dims;
  SoVolumeData::DataType type;
};

class VolumeDataReal : public VolumeDataTest,
                       public ::testing::WithParamInterface<RealCase> {};

} // namespace

TEST_P(VolumeDataReal, LoadsAndItsHistogramCountsEveryVoxel)
{
  const RealCase & c = GetParam();
  this->node->fileName = sharedFile(c.file).c_str();
  SbVec3s dims;
  void * data;
  SoVolumeData::DataType type;
  ASSERT_TRUE(this->node->getVolumeData(dims, data, type));
  EXPECT_EQ(dims, c.dims);
  EXPECT_EQ(type, c.type);
  int length = 0;
  int * counts = NULL;
  ASSERT_TRUE(this->node->getHistogram(length, counts));
  EXPECT_EQ(length, c.type == SoVolumeData::UNSIGNED_8BIT ? 256 : 65536);
  // The start value 0LL makes the whole sum run in long long; a plain 0 would add in int.
  const long long total = std::accumulate(counts, counts + length, 0LL);
  // The cast comes before the first product, so all of it is done in long long. Colin27 gives 181
  // * 217 * 181 = 7109137 voxels.
  EXPECT_EQ(total, (long long)c.dims[0] * c.dims[1] * c.dims[2]);
}

INSTANTIATE_TEST_SUITE_P(
  Real, VolumeDataReal,
  ::testing::Values(
    RealCase{"Colin27", "colin27_t1_181x217x181_u8.vol", SbVec3s(181, 217, 181),
             SoVolumeData::UNSIGNED_8BIT},
    RealCase{"Inia19", "inia19_macaque_t1_168x206x128_u16.vol", SbVec3s(168, 206, 128),
             SoVolumeData::UNSIGNED_16BIT},
    RealCase{"Itk", "itk_t1_head_128x128x62_aniso_u8.vol", SbVec3s(128, 128, 62),
             SoVolumeData::UNSIGNED_8BIT}),
  [](const ::testing::TestParamInfo<RealCase> & info) { return info.param.name; });
