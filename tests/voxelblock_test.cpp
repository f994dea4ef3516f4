// The voxel-block element, through real traversals of a small scene.

#include <cctype>
#include <cmath>
#include <string>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/actions/SoRayPickAction.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/SbViewportRegion.h>

#include <DarezoZid/elements/PyxVoxelBlockElement.h>

#include "StateReader.h"
#include "VoxelBlockProbe.h"

using orvane_test::StateReader;
using orvane_test::VoxelBlockProbe;

namespace {

// Runs f with the element in effect after probe (none: the element as
// the traversal starts), in a callback traversal.
void
withElement(VoxelBlockProbe * probe,
            const std::function<void(const PyxVoxelBlockElement *)> & f)
{
  // The scene lives only for this call. The final unref() also destroys the probe unless the
  // caller holds a reference, and f must not keep the element pointer after the traversal.
  SoSeparator * root = new SoSeparator;
  root->ref();
  if (probe) root->addChild(probe);
  // Without this flag a reader that never ran would let a test pass with none of its checks made.
  // The assertion in the callback leaves only the callback, so a null element shows up here too.
  bool seen = false;
  root->addChild(new StateReader([&](SoAction *, SoState * state) {
    const PyxVoxelBlockElement * elem = PyxVoxelBlockElement::getInstance(state);
    ASSERT_NE(elem, nullptr);
    f(elem);
    seen = true;
  }));
  SoCallbackAction action;
  action.apply(root);
  EXPECT_TRUE(seen);
  root->unref();
}

VoxelBlockProbe *
probeOf(unsigned int bpv, const SbVec3s & dims, const void * voxels, const SbBox3f & box)
{
  // The node is returned with a count of zero. Adding it to the scene in withElement() takes it
  // over; a caller that needs it for longer must reference it first.
  VoxelBlockProbe * probe = new VoxelBlockProbe;
  probe->volume(bpv, dims, voxels, box);
  return probe;
}

} // namespace

TEST(VoxelBlockElement, StartsWithoutAVolume)
{
  // The probe class enables the element in these actions; no probe is in
  // the traversed scene.
  VoxelBlockProbe::initClass();
  withElement(nullptr, [](const PyxVoxelBlockElement * elem) {
    // One byte per voxel is a valid size, so it is the zero dimensions and the null voxels that
    // make the initial element invalid.
    EXPECT_EQ(elem->getBytesPrVoxel(), 1u);
    EXPECT_EQ(elem->getVoxelCubeDimensions(), SbVec3s(0, 0, 0));
    EXPECT_EQ(elem->getVoxels(), nullptr);
    EXPECT_FALSE(elem->isValidVolume());
  });
}

TEST(VoxelBlockElement, SeparatorsRestoreThePreviousVolume)
{
  static const uint8_t outer[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
  static const uint8_t inner[1] = { 9 };
  SoSeparator * root = new SoSeparator;
  root->ref();
  root->addChild(probeOf(1, SbVec3s(2, 2, 2), outer, SbBox3f(0, 0, 0, 1, 1, 1)));
  SoSeparator * sep = new SoSeparator;
  sep->addChild(probeOf(1, SbVec3s(1, 1, 1), inner, SbBox3f(0, 0, 0, 1, 1, 1)));
  std::vector<const uint8_t *> seen;
  // Both readers share this function, so the order of `seen` is the traversal order: first inside
  // the inner separator, then after it, when leaving the separator has popped the inner volume off
  // the state.
  auto record = [&](SoAction *, SoState * state) {
    seen.push_back(PyxVoxelBlockElement::getInstance(state)->getVoxels());
  };
  sep->addChild(new StateReader(record));
  root->addChild(sep);
  root->addChild(new StateReader(record));
  SoCallbackAction action;
  action.apply(root);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], inner);
  EXPECT_EQ(seen[1], outer);
  root->unref();
}

TEST(VoxelBlockElement, IsSetOnBoundingBoxAndPickTraversals)
{
  static const uint8_t voxels[1] = { 7 };
  SoSeparator * root = new SoSeparator;
  root->ref();
  root->addChild(probeOf(1, SbVec3s(1, 1, 1), voxels, SbBox3f(0, 0, 0, 1, 1, 1)));
  // Each of the two actions should add one. An element that is missing or holds other voxels
  // leaves the count short instead of stopping the traversal.
  int seen = 0;
  root->addChild(new StateReader([&](SoAction *, SoState * state) {
    const PyxVoxelBlockElement * elem = PyxVoxelBlockElement::getInstance(state);
    if (elem && elem->getVoxels() == voxels) seen++;
  }));
  SbViewportRegion viewport(64, 64);
  SoGetBoundingBoxAction bbox(viewport);
  bbox.apply(root);
  SoRayPickAction pick(viewport);
  pick.setPoint(SbVec2s(32, 32));
  pick.apply(root);
  EXPECT_EQ(seen, 2);
  root->unref();
}

TEST(VoxelBlockElement, VoxelValuesFollowTheLayout)
{
  std::vector<uint8_t> voxels(3 * 4 * 5);
  // Each voxel holds its own index, so an expected value is simply x + 3 * y + 12 * z. The last
  // voxel (2, 3, 4) gives 2 + 9 + 48 = 59, which still fits a byte.
  for (size_t i = 0; i < voxels.size(); i++) voxels[i] = uint8_t(i);
  withElement(probeOf(1, SbVec3s(3, 4, 5), voxels.data(), SbBox3f(0, 0, 0, 1, 1, 1)),
              [&](const PyxVoxelBlockElement * elem) {
    EXPECT_EQ(elem->getVoxelValue(SbVec3s(0, 0, 0)), 0u);
    EXPECT_EQ(elem->getVoxelValue(SbVec3s(2, 0, 0)), 2u);
    EXPECT_EQ(elem->getVoxelValue(SbVec3s(0, 1, 0)), 3u);
    EXPECT_EQ(elem->getVoxelValue(SbVec3s(0, 0, 1)), 12u);
    EXPECT_EQ(elem->getVoxelValue(SbVec3s(2, 3, 4)), 59u);
    EXPECT_TRUE(elem->isValidVolume());
  });
}

TEST(VoxelBlockElement, SixteenBitValuesAreFullWidth)
{
  // The first value would lose its high byte if read as 8 bits, and the second would turn into a
  // huge number if it were sign-extended on the way to unsigned int.
  const uint16_t voxels[2] = { 0x1234, 0xFFFF };
  withElement(probeOf(2, SbVec3s(2, 1, 1), voxels, SbBox3f(0, 0, 0, 1, 1, 1)),
              [&](const PyxVoxelBlockElement * elem) {
    EXPECT_EQ(elem->getVoxelValue(SbVec3s(0, 0, 0)), 0x1234u);
    EXPECT_EQ(elem->getVoxelValue(SbVec3s(1, 0, 0)), 0xFFFFu);
  });
}

TEST(VoxelBlockElement, ValidVolumeNeedsEveryDimensionAndVoxels)
{
  static const uint8_t voxels[100] = { 0 };
  struct Case { unsigned int bpv; SbVec3s dims; const void * voxels; bool valid; };
  // A single layer is enough for a valid volume, but a zero on any one axis is not. The last three
  // cases keep good dimensions and spoil only the voxel pointer or the voxel size.
  const Case cases[] = {
    { 1, SbVec3s(10, 1, 10), voxels, true },
    { 1, SbVec3s(10, 0, 10), voxels, false },
    { 1, SbVec3s(0, 10, 10), voxels, false },
    { 1, SbVec3s(10, 10, 0), voxels, false },
    { 1, SbVec3s(1, 1, 1), nullptr, false },
    { 3, SbVec3s(1, 1, 1), voxels, false },
    { 0, SbVec3s(1, 1, 1), voxels, false },
  };
  for (const Case & c : cases) {
    withElement(probeOf(c.bpv, c.dims, c.voxels, SbBox3f(0, 0, 0, 1, 1, 1)),
                [&](const PyxVoxelBlockElement * elem) {
      // The conversion to bool makes the comparison one of truth values, whatever integer type the
      // element returns.
      EXPECT_EQ(bool(elem->isValidVolume()), c.valid)
        << c.dims[0] << "x" << c.dims[1] << "x" << c.dims[2] << " bpv " << c.bpv;
    });
  }
}

// One mapping from an object-space point to voxel indices. A coordinate outside the box is
// expected as -1 below it and as the dimension itself at or above its upper face, so both are
// recognisable as outside.
struct IJKCase {
  const char * name;
  SbBox3f box;
  SbVec3s dims;
  SbVec3f point;
  SbVec3s expected;
};

class ObjectCoordsToIJK : public ::testing::TestWithParam<IJKCase> {};

TEST_P(ObjectCoordsToIJK, MapsAndNeverWraps)
{
  // A single byte stands behind dimensions of up to 64 x 64 x 64, so the mapping may use only the
  // box and the dimensions and must not read a voxel.
  static const uint8_t voxels[1] = { 0 };
  const IJKCase & c = GetParam();
  withElement(probeOf(1, c.dims, voxels, c.box), [&](const PyxVoxelBlockElement * elem) {
    const SbVec3s ijk = elem->objectCoordsToIJK(c.point);
    EXPECT_EQ(ijk, c.expected) << c.name << ": got (" << ijk[0] << ", " << ijk[1]
                               << ", " << ijk[2] << ")";
  });
}

const float nan_value = std::numeric_limits<float>::quiet_NaN();
const float inf_value = std::numeric_limits<float>::infinity();

// Within the box [-1, 1] and 64 voxels, 0 maps to (0 + 1) / 2 * 64 = 32. The point 2047 gives
// 65536, which would wrap to 0 in a 16-bit index and look like a hit, so 64 is expected. NaN
// counts as below the box. A flat box has no extent to divide by: its own plane is layer 0 and a
// point off it is -1.
INSTANTIATE_TEST_SUITE_P(Points, ObjectCoordsToIJK, ::testing::Values(
  IJKCase{ "inside", SbBox3f(0, 0, 0, 10, 10, 10), SbVec3s(10, 10, 10),
           SbVec3f(9.99f, 0, 5), SbVec3s(9, 0, 5) },
  IJKCase{ "max face", SbBox3f(0, 0, 0, 10, 10, 10), SbVec3s(10, 10, 10),
           SbVec3f(10, 10, 10), SbVec3s(10, 10, 10) },
  IJKCase{ "far beyond does not wrap", SbBox3f(-1, -1, -1, 1, 1, 1), SbVec3s(64, 64, 64),
           SbVec3f(2047, 0, 0), SbVec3s(64, 32, 32) },
  IJKCase{ "far below", SbBox3f(-1, -1, -1, 1, 1, 1), SbVec3s(64, 64, 64),
           SbVec3f(-1e30f, 0, 0), SbVec3s(-1, 32, 32) },
  IJKCase{ "beyond int range", SbBox3f(-1, -1, -1, 1, 1, 1), SbVec3s(64, 64, 64),
           SbVec3f(1e30f, 0, 0), SbVec3s(64, 32, 32) },
  IJKCase{ "NaN", SbBox3f(-1, -1, -1, 1, 1, 1), SbVec3s(64, 64, 64),
           SbVec3f(nan_value, 0, 0), SbVec3s(-1, 32, 32) },
  IJKCase{ "infinite", SbBox3f(-1, -1, -1, 1, 1, 1), SbVec3s(64, 64, 64),
           SbVec3f(inf_value, -inf_value, 0), SbVec3s(64, -1, 32) },
  IJKCase{ "flat box, on the plane", SbBox3f(0, 0, 2, 10, 10, 2), SbVec3s(10, 10, 1),
           SbVec3f(5, 5, 2), SbVec3s(5, 5, 0) },
  IJKCase{ "flat box, off the plane", SbBox3f(0, 0, 2, 10, 10, 2), SbVec3s(10, 10, 1),
           SbVec3f(5, 5, 3), SbVec3s(5, 5, -1) }),
  [](const ::testing::TestParamInfo<IJKCase> & info) {
    std::string name = info.param.name;
    // GoogleTest accepts only letters, digits and underscores in these names, so "max face"
    // becomes "max_face". The cast is needed because isalnum() is undefined for negative char
    // values.
    for (char & c : name) if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
  });

TEST(VoxelBlockElement, PageGeometryPlacesSlicesOnLayerCentres)
{
  static const uint8_t voxels[1] = { 0 };
  withElement(probeOf(1, SbVec3s(4, 4, 4), voxels, SbBox3f(0, 0, 0, 1, 1, 1)),
              [&](const PyxVoxelBlockElement * elem) {
    SbVec3f origin, horiz, vert;
    elem->getPageGeometry(2, 0, origin, horiz, vert);
    EXPECT_EQ(origin, SbVec3f(-0.5f, -0.5f, -0.375f));
    EXPECT_EQ(horiz, SbVec3f(1, 0, 0));
    EXPECT_EQ(vert, SbVec3f(0, 1, 0));
    elem->getPageGeometry(2, 3, origin, horiz, vert);
    EXPECT_FLOAT_EQ(origin[2], 0.375f);

    // Across x the page's horizontal axis is z and its vertical one y; across y they are x and z.
    // The origin is the page's low corner on both.
    elem->getPageGeometry(0, 1, origin, horiz, vert);
    EXPECT_EQ(origin, SbVec3f(-0.125f, -0.5f, -0.5f));
    EXPECT_EQ(horiz, SbVec3f(0, 0, 1));
    EXPECT_EQ(vert, SbVec3f(0, 1, 0));

    elem->getPageGeometry(1, 2, origin, horiz, vert);
    EXPECT_EQ(origin, SbVec3f(-0.5f, 0.125f, -0.5f));
    EXPECT_EQ(horiz, SbVec3f(1, 0, 0));
    EXPECT_EQ(vert, SbVec3f(0, 0, 1));
  });
}

TEST(VoxelBlockElement, MatchesOnlyWhileTheNodeIsUntouched)
{
  static const uint8_t voxels[1] = { 0 };
  VoxelBlockProbe * probe = probeOf(1, SbVec3s(1, 1, 1), voxels, SbBox3f(0, 0, 0, 1, 1, 1));
  // The probe goes through two scenes, and the first would destroy it on its way out without this
  // reference.
  probe->ref();
  SoElement * before = NULL;
  withElement(probe, [&](const PyxVoxelBlockElement * elem) {
    // The copy outlives the traversal it was made in and belongs to the test, which deletes it at
    // the end.
    before = elem->copyMatchInfo();
    EXPECT_TRUE(elem->matches(before));
  });
  // Touching changes the node's id but none of the volume's data, so the mismatch below can only
  // come from the id.
  probe->touch();
  withElement(probe, [&](const PyxVoxelBlockElement * elem) {
    EXPECT_FALSE(elem->matches(before));
  });
  delete before;
  probe->unref();
}
