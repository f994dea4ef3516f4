// SoOrthoSlice without drawing: fields in files, the range checks, the
// bounding box, picking and the clip plane it leaves for later nodes.

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/SoPickedPoint.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/actions/SoRayPickAction.h>
#include <Inventor/elements/SoClipPlaneElement.h>
#include <Inventor/nodes/SoCube.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoTranslation.h>
#include <Inventor/SbViewportRegion.h>

#include <DarezoZid/details/SoOrthoSliceDetail.h>
#include <DarezoZid/nodes/SoOrthoSlice.h>

#include "MessageCapture.h"
#include "ProbedSliceScene.h"
#include "SceneText.h"
#include "VoxelBlockProbe.h"

using orvane_test::MessageCapture;
using orvane_test::VoxelBlockProbe;
using orvane_test::writeToString;

namespace {

// Drives a slice node through file text, bounding-box, pick and callback traversals, and compares
// the results with positions worked out from the volume's box and dimensions. Apart from the field
// tests, each case builds a SliceScene from voxels and a box, sets fields on its slice, then runs
// an action on it. The voxel array belongs to the test and is declared before the scene, so it
// outlives it. A MessageCapture is created only after the setup, so its counts cover just the
// traversals that follow.
const char * const CONFIRM = "SoOrthoSliceP::confirmValidInContext";

// A scene root holding a volume and a slice.
typedef orvane_test::ProbedSliceScene<SoOrthoSlice, SoOrthoSliceDetail> SliceScene;

// Returns a node whose reference count is still zero, so callers ref() it before use and unref()
// it to delete it. NULL means that the text did not parse or held no node; callers assert on that
// before touching the result.
SoNode *
readFromString(const std::string & text)
{
  SoInput in;
  // SoInput reads straight from this buffer and makes no copy, so the text has to live as long as
  // the input does. Here both end with the call.
  in.setBuffer(text.c_str(), text.size());
  SoNode * node = NULL;
  if (!SoDB::read(&in, node)) return NULL;
  return node;
}

} // namespace

TEST(OrthoSliceFields, DefaultsAndEnumNamesRoundTripThroughAFile)
{
  SoOrthoSlice * slice = new SoOrthoSlice;
  // Nodes start with a count of zero. Without this reference, a ref() and unref() pair inside an
  // action would delete the slice while the test still uses it.
  slice->ref();
  EXPECT_EQ(slice->sliceNumber.getValue(), 0u);
  EXPECT_EQ(slice->axis.getValue(), int(SoOrthoSlice::Z));
  EXPECT_EQ(slice->interpolation.getValue(), int(SoOrthoSlice::LINEAR));
  EXPECT_EQ(slice->alphaUse.getValue(), int(SoOrthoSlice::ALPHA_BINARY));
  EXPECT_EQ(slice->clippingSide.getValue(), int(SoOrthoSlice::BACK));
  EXPECT_FALSE(slice->clipping.getValue());
  EXPECT_EQ(slice->alternateRep.getValue(), nullptr);

  // Every field set here moves away from the default checked above. Inventor leaves fields at
  // their default out of the file, and a field lost on the way would read back as its default, so
  // only changed values can prove the round trip.
  slice->sliceNumber = 7;
  slice->axis = SoOrthoSlice::X;
  slice->interpolation = SoOrthoSlice::NEAREST;
  slice->alphaUse = SoOrthoSlice::ALPHA_OPAQUE;
  slice->clippingSide = SoOrthoSlice::FRONT;
  slice->clipping = TRUE;
  const std::string text = writeToString(slice);
  // Reading back alone would not show how the enums were written; the text itself must carry their
  // names.
  EXPECT_NE(text.find("axis X"), std::string::npos) << text;
  EXPECT_NE(text.find("alphaUse ALPHA_OPAQUE"), std::string::npos) << text;

  SoNode * read = readFromString(text);
  ASSERT_NE(read, nullptr) << text;
  read->ref();
  // The cast below is unchecked, so the exact type is asserted first. Inventor can read a class it
  // does not know as a placeholder node of another type.
  ASSERT_EQ(read->getTypeId(), SoOrthoSlice::getClassTypeId());
  SoOrthoSlice * copy = static_cast<SoOrthoSlice *>(read);
  EXPECT_EQ(copy->sliceNumber.getValue(), 7u);
  EXPECT_EQ(copy->axis.getValue(), int(SoOrthoSlice::X));
  EXPECT_EQ(copy->interpolation.getValue(), int(SoOrthoSlice::NEAREST));
  EXPECT_EQ(copy->alphaUse.getValue(), int(SoOrthoSlice::ALPHA_OPAQUE));
  EXPECT_EQ(copy->clippingSide.getValue(), int(SoOrthoSlice::FRONT));
  EXPECT_TRUE(copy->clipping.getValue());
  read->unref();
  slice->unref();
}

TEST(OrthoSliceFields, AlternateRepIsKeptButWarnedAboutOnWriteAndRead)
{
  SoOrthoSlice * slice = new SoOrthoSlice;
  slice->ref();
  // The field holds its own reference to the cube, so the cube goes when the slice does and needs
  // no unref() here.
  slice->alternateRep = new SoCube;

  MessageCapture capture;
  const std::string text = writeToString(slice);
  // An Inventor write action passes over the scene twice, once to count references and once to
  // write. A count of one means that the warning is not repeated for the second pass.
  EXPECT_EQ(capture.count(), 1u) << capture.dump();
  EXPECT_TRUE(capture.contains(SoDebugError::WARNING, "SoOrthoSlice::write",
                               "no support for alternateRep field yet, alternate geometry ignored"))
    << capture.dump();
  EXPECT_NE(text.find("Cube"), std::string::npos) << text;

  capture.clear();
  SoNode * read = readFromString(text);
  ASSERT_NE(read, nullptr);
  read->ref();
  EXPECT_TRUE(capture.contains(SoDebugError::WARNING, "SoOrthoSlice::readInstance",
                               "no support for alternateRep field yet, alternate geometry ignored"))
    << capture.dump();
  // The warning must not cost any data: the cube is still in the field after the read, with its
  // type intact.
  SoNode * rep = static_cast<SoOrthoSlice *>(read)->alternateRep.getValue();
  ASSERT_NE(rep, nullptr);
  EXPECT_EQ(rep->getTypeId(), SoCube::getClassTypeId());
  read->unref();

  // The read above left its warning in the capture, and the count of zero below needs an empty
  // one.
  capture.clear();
  // A slice without alternateRep reads silently, so the warning depends on the field being set and
  // not on reading a slice as such.
  SoNode * plain = readFromString("#Inventor V2.1 ascii\nSoOrthoSlice { sliceNumber 2 }\n");
  ASSERT_NE(plain, nullptr);
  plain->ref();
  EXPECT_EQ(capture.count(), 0u) << capture.dump();
  plain->unref();
  slice->unref();
}

// When an action follows a path, Inventor skips siblings beside the path whose affectsState() is
// FALSE. A clipping slice has to answer TRUE, or its plane would not reach the nodes after it.
TEST(OrthoSliceFields, AffectsStateOnlyWhenClipping)
{
  SoOrthoSlice * slice = new SoOrthoSlice;
  slice->ref();
  EXPECT_FALSE(slice->affectsState());
  slice->clipping = TRUE;
  EXPECT_TRUE(slice->affectsState());
  slice->unref();
}

// The range checks, seen through the bounding-box traversal.
struct RangeCase {
  const char * name;
  SbVec3s dims;
  // A plain int and not the enum, so that a case can hold a value that names no axis.
  int axis;
  uint32_t slice;
  const char * error; // NULL: valid
};

class OrthoSliceRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(OrthoSliceRange, PostsTheErrorAndAddsNoBoxWhenOutOfRange)
{
  const RangeCase & c = GetParam();
  // At least one voxel is allocated even for dimensions of 0. The data() of an empty vector may be
  // null, and a volume without voxels gives no message at all (see NothingWithoutVoxels), so the
  // EmptyVolume case would not reach the range error.
  std::vector<uint8_t> voxels(size_t(SbMax<short>(1, c.dims[0])) * SbMax<short>(1, c.dims[1]) *
                              SbMax<short>(1, c.dims[2]));
  SliceScene scene(1, c.dims, voxels.data(), SbBox3f(0, 0, 0, 1, 1, 1));
  scene.slice->axis.setValue(c.axis);
  scene.slice->sliceNumber = c.slice;

  MessageCapture capture;
  const SbBox3f box = scene.boundingBox();
  if (c.error) {
    EXPECT_TRUE(box.isEmpty());
    // Told once, however often the box is asked for while the value
    // stays wrong.
    EXPECT_TRUE(scene.boundingBox().isEmpty());
    // Two traversals have run by now, so this count is what proves that the second one stayed
    // silent. It also shows that a bad value gives a single message and not a chain of them.
    ASSERT_EQ(capture.count(), 1u) << capture.dump();
    const auto & m = capture.messages()[0];
    EXPECT_EQ(m.severity, SoDebugError::ERROR);
    EXPECT_EQ(m.source, CONFIRM);
    EXPECT_EQ(m.text, c.error);
  }
  else {
    EXPECT_FALSE(box.isEmpty());
    EXPECT_EQ(capture.count(), 0u) << capture.dump();
  }
}

// The axis picks the dimension that bounds sliceNumber: in 64 x 32 x 16, axis 0 allows 0 to 63,
// axis 1 allows 0 to 31 and axis 2 allows 0 to 15. The unsigned 0xFFFFFFFF is compared and printed
// as a signed -1. With a dimension of 0 the upper bound is -1, so even slice 0 fails. The last
// case has a valid slice number, which leaves the axis as the only error.
INSTANTIATE_TEST_SUITE_P(
  Cases, OrthoSliceRange,
  ::testing::Values(
    RangeCase{ "LastLayerOfZ", SbVec3s(64, 32, 16), 2, 15, NULL },
    RangeCase{ "OnePastTheLastLayerOfZ", SbVec3s(64, 32, 16), 2, 16,
               "SoOrthoSlice::sliceNumber value 16 out of range [0, 15]" },
    RangeCase{ "LastLayerOfX", SbVec3s(64, 32, 16), 0, 63, NULL },
    RangeCase{ "HugeSliceNumberReadAsNegative", SbVec3s(64, 32, 16), 1, 0xFFFFFFFFu,
               "SoOrthoSlice::sliceNumber value -1 out of range [0, 31]" },
    RangeCase{ "EmptyVolume", SbVec3s(0, 0, 0), 2, 0,
               "SoOrthoSlice::sliceNumber value 0 out of range [0, -1]" },
    RangeCase{ "AxisOutOfRange", SbVec3s(4, 4, 4), 5, 0,
               "SoOrthoSlice::axis has invalid value; 5" }),
  [](const ::testing::TestParamInfo<RangeCase> & info) { return std::string(info.param.name); });

TEST(OrthoSliceBoundingBox, IsFlatAlongTheAxisAtTheLayersLowerFace)
{
  static uint8_t voxels[4 * 5 * 10];
  // The box gives voxels one unit long on each axis, but with a different origin on each, so
  // mixed-up axes show. Layer 3 lies at x = -2 + 3 = 1, y = 0 + 3 = 3 or z = 10 + 3 = 13.
  const SbBox3f volumebox(-2, 0, 10, 2, 5, 20);
  for (int axis = 0; axis < 3; axis++) {
    SliceScene scene(1, SbVec3s(4, 5, 10), voxels, volumebox);
    scene.slice->axis.setValue(axis);
    // Layer 3 exists along each axis; for x, with 4 voxels, it is the last one.
    scene.slice->sliceNumber = 3;
    const SbBox3f box = scene.boundingBox();
    // A box of zero thickness does not count as empty: SbBox3f is empty only when its maximum lies
    // below its minimum.
    ASSERT_FALSE(box.isEmpty()) << "axis " << axis;
    const float size[3] = { 4.0f / 4.0f, 5.0f / 5.0f, 10.0f / 10.0f };
    for (int a = 0; a < 3; a++) {
      if (a == axis) {
        const float depth = volumebox.getMin()[a] + 3.0f * size[a];
        EXPECT_FLOAT_EQ(box.getMin()[a], depth) << "axis " << axis;
        EXPECT_FLOAT_EQ(box.getMax()[a], depth) << "axis " << axis;
      }
      else {
        EXPECT_FLOAT_EQ(box.getMin()[a], volumebox.getMin()[a]) << "axis " << axis;
        EXPECT_FLOAT_EQ(box.getMax()[a], volumebox.getMax()[a]) << "axis " << axis;
      }
    }
  }
}

// The dimensions and the default slice 0 are valid here, so only the null voxel pointer keeps the
// box empty. Unlike a bad field value, that is no error and posts nothing.
TEST(OrthoSliceBoundingBox, NothingWithoutVoxels)
{
  SliceScene scene(1, SbVec3s(4, 4, 4), NULL, SbBox3f(0, 0, 0, 1, 1, 1));
  MessageCapture capture;
  EXPECT_TRUE(scene.boundingBox().isEmpty());
  EXPECT_EQ(capture.count(), 0u) << capture.dump();
}

// Picks straight along the slice axis through the centre of every voxel
// of every layer of a 5 x 5 x 5 volume in the box (-1..1)^3; the detail
// must name that voxel, and the layer must be the slice's own.
class OrthoSlicePick : public ::testing::TestWithParam<int> {};

TEST_P(OrthoSlicePick, ReportsTheSlicesOwnLayerAndTheVoxelUnderTheRay)
{
  const int axis = GetParam();
  std::vector<uint8_t> voxels(125);
  // Each voxel holds its own index, at most 124 and so within a byte. The value in a detail
  // therefore identifies exactly one voxel.
  for (size_t i = 0; i < voxels.size(); i++) voxels[i] = uint8_t(i);
  SliceScene scene(1, SbVec3s(5, 5, 5), voxels.data(), SbBox3f(-1, -1, -1, 1, 1, 1));
  scene.slice->axis.setValue(axis);

  // The two axes across the ray: z and y for axis 0, x and z for axis 1, x and y for axis 2.
  const int h = (axis == 0) ? 2 : 0, v = (axis == 1) ? 2 : 1;
  SbVec3f direction(0, 0, 0);
  direction[axis] = -1.0f;
  for (int slice = 0; slice < 5; slice++) {
    scene.slice->sliceNumber = uint32_t(slice);
    for (int a = 0; a < 5; a++) {
      for (int b = 0; b < 5; b++) {
        SbVec3f start;
        // The ray starts outside the box, which ends at 1, and runs down the axis through all five
        // layers. Only the layer set in sliceNumber may answer.
        start[axis] = 5.0f;
        // A voxel is 2 / 5 = 0.4 long, and the half step aims at its centre: a = 0 gives -0.8 and
        // a = 4 gives 0.8. Centres stay clear of rounding at voxel borders.
        start[h] = -1.0f + 0.4f * (a + 0.5f);
        start[v] = -1.0f + 0.4f * (b + 0.5f);
        const SoPickedPoint * pp = scene.pick(start, direction);
        ASSERT_NE(pp, nullptr) << "slice " << slice;
        const SoDetail * d = pp->getDetail(scene.slice);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(d->getTypeId(), SoOrthoSliceDetail::getClassTypeId());
        const SoOrthoSliceDetail * detail = static_cast<const SoOrthoSliceDetail *>(d);
        SbVec3s expected;
        expected[axis] = short(slice);
        expected[h] = short(a);
        expected[v] = short(b);
        EXPECT_EQ(detail->getValueDataPos(), expected)
          << "slice " << slice << " at " << a << ", " << b;
        // Voxels are stored with x running fastest, then y, then z: (1, 2, 3) is at 1 + 5 * (2 + 5
        // * 3) = 86.
        const int index = expected[0] + 5 * (expected[1] + 5 * expected[2]);
        EXPECT_EQ(detail->getValue(), uint32_t(index));
        // The point lies where the ray meets the layer's lower face.
        EXPECT_NEAR(detail->getValueObjectPos()[axis], -1.0f + 0.4f * slice, 1e-5f);
        EXPECT_NEAR(detail->getValueObjectPos()[h], start[h], 1e-5f);
        // The normal points along the positive axis, towards the start of the ray.
        SbVec3f normal(0, 0, 0);
        normal[axis] = 1.0f;
        EXPECT_EQ(pp->getObjectNormal(), normal);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Axes, OrthoSlicePick, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int> & info) {
                           // Turns the axis number into the test's name: 0 gives X, 1 gives Y, 2
                           // gives Z.
                           return std::string(1, char('X' + info.param));
                         });

TEST(OrthoSlicePickValue, SixteenBitVoxelsAreReportedAtFullWidth)
{
  std::vector<uint16_t> voxels(4 * 4 * 4, 0x00FF);
  // Index 1 + 4 * (2 + 4 * 3) = 57, voxel (1, 2, 3). Its two bytes differ from each other and from
  // the 0xFF around it, so a read of one byte (0x34 or 0x12) and a read of a neighbour (0xFF) both
  // fail the check.
  voxels[1 + 4 * (2 + 4 * 3)] = 0x1234;
  SliceScene scene(2, SbVec3s(4, 4, 4), voxels.data(), SbBox3f(0, 0, 0, 4, 4, 4));
  scene.slice->sliceNumber = 3;
  // Voxels are one unit long, so the ray at (1.5, 2.5) runs through column (1, 2) and meets layer
  // 3 of the default Z axis at its lower face, z = 3.
  const SoPickedPoint * pp = scene.pick(SbVec3f(1.5f, 2.5f, 10.0f), SbVec3f(0, 0, -1));
  ASSERT_NE(pp, nullptr);
  const SoOrthoSliceDetail * detail =
    static_cast<const SoOrthoSliceDetail *>(pp->getDetail(scene.slice));
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->getValue(), 0x1234u);
  EXPECT_EQ(detail->getValueDataPos(), SbVec3s(1, 2, 3));
  EXPECT_EQ(detail->getValueObjectPos(), SbVec3f(1.5f, 2.5f, 3.0f));

  // A copy of the detail keeps the pick.
  std::unique_ptr<SoDetail> copy(detail->copy());
  // The copy must be of the derived class: a plain SoDetail would have lost the voxel data and
  // made the cast below invalid.
  ASSERT_EQ(copy->getTypeId(), SoOrthoSliceDetail::getClassTypeId());
  const SoOrthoSliceDetail * copied = static_cast<const SoOrthoSliceDetail *>(copy.get());
  EXPECT_EQ(copied->getValue(), 0x1234u);
  EXPECT_EQ(copied->getValueDataPos(), SbVec3s(1, 2, 3));
  EXPECT_EQ(copied->getValueObjectPos(), SbVec3f(1.5f, 2.5f, 3.0f));
}

TEST(OrthoSlicePickValue, TransparentAndOutsideVoxels)
{
  std::vector<uint8_t> voxels(4 * 4 * 4, 0);
  SliceScene scene(1, SbVec3s(4, 4, 4), voxels.data(), SbBox3f(0, 0, 0, 4, 4, 4));
  // No transfer function is consulted: a voxel of value 0 is picked.
  EXPECT_NE(scene.pick(SbVec3f(0.5f, 0.5f, 10.0f), SbVec3f(0, 0, -1)), nullptr);
  // The plane is met outside the volume's voxels.
  EXPECT_EQ(scene.pick(SbVec3f(4.5f, 0.5f, 10.0f), SbVec3f(0, 0, -1)), nullptr);
  // The low side needs its own check, because -0.5 converted to an integer without rounding down
  // would become voxel 0 and count as a hit.
  EXPECT_EQ(scene.pick(SbVec3f(-0.5f, 0.5f, 10.0f), SbVec3f(0, 0, -1)), nullptr);
  // Out of range fields pick nothing.
  scene.slice->sliceNumber = 4;
  MessageCapture capture;
  EXPECT_EQ(scene.pick(SbVec3f(0.5f, 0.5f, 10.0f), SbVec3f(0, 0, -1)), nullptr);
  // Only the end of the message is given here; the range cases above compare the whole text.
  EXPECT_TRUE(capture.contains(SoDebugError::ERROR, CONFIRM, "out of range [0, 3]"));
}

// What collects primitives (exporters, SoCallbackAction users) finds the
// slice's clip plane on the state of a shape after a clipping slice,
// with the surviving side as drawing and picking keep it; none without
// clipping.
TEST(OrthoSliceCallback, ShapesAfterAClippingSliceSeeItsPlane)
{
  const struct {
    const char * name;
    SbBool clipping;
    int side;
    float keptx; // a point of the cube on the kept side
    float cutx;  // and one on the side cut away
  } cases[] = {
    { "Back", TRUE, SoOrthoSlice::BACK, 6.0f, 2.0f },
    { "Front", TRUE, SoOrthoSlice::FRONT, 2.0f, 6.0f },
    { "NoClipping", FALSE, SoOrthoSlice::BACK, 0.0f, 0.0f },
  };
  std::vector<uint8_t> voxels(8 * 8 * 8, 0);
  for (const auto & c : cases) {
    SCOPED_TRACE(c.name);
    SliceScene scene(1, SbVec3s(8, 8, 8), voxels.data(), SbBox3f(0, 0, 0, 8, 8, 8));
    scene.slice->axis = SoOrthoSlice::X;
    scene.slice->sliceNumber = 4; // lower face at x = 4
    scene.slice->clipping = c.clipping;
    scene.slice->clippingSide.setValue(c.side);
    // The cube has to come after the slice, since a state element reaches only the nodes traversed
    // later.
    scene.root->addChild(new SoCube);

    std::vector<SbPlane> planes;
    SoCallbackAction action;
    // The callback is a plain function pointer, so the lambda captures nothing and gets the vector
    // through the data argument. It copies the planes because the state is valid only during the
    // traversal.
    action.addPreCallback(SoCube::getClassTypeId(),
                          [](void * data, SoCallbackAction * a, const SoNode *) {
                            const SoClipPlaneElement * elem =
                              SoClipPlaneElement::getInstance(a->getState());
                            auto * seen = static_cast<std::vector<SbPlane> *>(data);
                            for (int i = 0; i < elem->getNum(); i++) {
                              // FALSE asks for the plane in object space, the coordinates the
                              // slice was given in, and not transformed to world space.
                              seen->push_back(elem->get(i, FALSE));
                            }
                            return SoCallbackAction::CONTINUE;
                          },
                          &planes);
    action.apply(scene.root);
    if (!c.clipping) {
      EXPECT_TRUE(planes.empty());
      continue;
    }
    ASSERT_EQ(planes.size(), 1u);
    // A plane's half space is the side its normal points to. For BACK that side is x above 4, so 6
    // is inside and 2 is not; FRONT turns the normal round.
    EXPECT_TRUE(planes[0].isInHalfSpace(SbVec3f(c.keptx, 4, 4)));
    EXPECT_FALSE(planes[0].isInHalfSpace(SbVec3f(c.cutx, 4, 4)));
    // The sides alone would allow any plane between x = 2 and x = 6. A point away from the centre
    // but with x = 4 pins the plane to the layer's lower face.
    EXPECT_NEAR(planes[0].getDistance(SbVec3f(4, 1, 7)), 0.0f, 1e-5f);
  }
}

// A cube after a clipping X slice: the half the slice cuts away must
// not be pickable, also where the pick ray misses the slice itself.
struct ClipPickCase {
  const char * name;
  int side;
  float x;
  bool picked;
};

class OrthoSliceClipPick : public ::testing::TestWithParam<ClipPickCase> {};

TEST_P(OrthoSliceClipPick, GeometryInTheClippedHalfIsNotPicked)
{
  const ClipPickCase & c = GetParam();
  std::vector<uint8_t> voxels(8 * 8 * 8, 0);
  SliceScene scene(1, SbVec3s(8, 8, 8), voxels.data(), SbBox3f(0, 0, 0, 8, 8, 8));
  scene.slice->axis = SoOrthoSlice::X;
  scene.slice->sliceNumber = 4; // lower face at x = 4
  scene.slice->clipping = TRUE;
  scene.slice->clippingSide.setValue(c.side);
  SoTranslation * move = new SoTranslation;
  // Centres the cube on (4, 4, 4). With the sizes below it spans 0 to 8 in x and y and 3.5 to 4.5
  // in z, so it reaches across the plane at x = 4, and rays at x = 2 and x = 6 would both hit it
  // if nothing were clipped.
  move->translation.setValue(4, 4, 4);
  scene.root->addChild(move);
  SoCube * cube = new SoCube;
  cube->width = 8; cube->height = 8; cube->depth = 1;
  scene.root->addChild(cube);

  // Straight down -Z: parallel to the slice, so only the cube can be hit.
  const SoPickedPoint * pp = scene.pick(SbVec3f(c.x, 4.0f, 20.0f), SbVec3f(0, 0, -1));
  if (c.picked) {
    ASSERT_NE(pp, nullptr);
    // The path must end at the cube, which rules out a hit on the slice or on anything else in the
    // scene.
    EXPECT_TRUE(pp->getPath()->getTail() == cube);
  }
  else {
    EXPECT_EQ(pp, nullptr);
  }
}

// One ray on each side of x = 4 for both settings: BACK keeps the cube at x = 6, FRONT keeps it at
// x = 2. The pair for each side shows that clipping removes one half and leaves the other
// pickable.
INSTANTIATE_TEST_SUITE_P(
  Cases, OrthoSliceClipPick,
  ::testing::Values(ClipPickCase{ "BackBelow", SoOrthoSlice::BACK, 2.0f, false },
                    ClipPickCase{ "BackAbove", SoOrthoSlice::BACK, 6.0f, true },
                    ClipPickCase{ "FrontBelow", SoOrthoSlice::FRONT, 2.0f, true },
                    ClipPickCase{ "FrontAbove", SoOrthoSlice::FRONT, 6.0f, false }),
  [](const ::testing::TestParamInfo<ClipPickCase> & info) { return std::string(info.param.name); });

// With PYX_USE_FLIPPED_Y_AXIS on (EnvTests.cmake, ORVANE_EXPECT_FLIPPED=1)
// picks still work but warn, once, that they are not correct.
TEST(OrthoSlicePickValue, FlippedYSwitchWarnsOnceOnPicks)
{
  const char * value = getenv("ORVANE_EXPECT_FLIPPED");
  // This variable only tells the test what to expect; it does not turn the switch on. Unset, or
  // with text that is not a number, it counts as not flipped.
  const bool flipped = value && atoi(value) != 0;
  std::vector<uint8_t> voxels(4 * 4 * 4, 0);
  SliceScene scene(1, SbVec3s(4, 4, 4), voxels.data(), SbBox3f(0, 0, 0, 4, 4, 4));
  MessageCapture capture;
  // Two picks at different voxels, both of which must hit, so that a count of one shows the second
  // pick did not repeat the warning.
  EXPECT_NE(scene.pick(SbVec3f(0.5f, 0.5f, 10.0f), SbVec3f(0, 0, -1)), nullptr);
  EXPECT_NE(scene.pick(SbVec3f(1.5f, 0.5f, 10.0f), SbVec3f(0, 0, -1)), nullptr);
  EXPECT_EQ(capture.count(), flipped ? 1u : 0u) << capture.dump();
  if (flipped) {
    EXPECT_TRUE(capture.contains(SoDebugError::WARNING, "SoOrthoSlice::rayPick",
                                 "RayPick'ing will not be correct for SoOrthoSlice when the "
                                 "obsolete PYX_USE_FLIPPED_Y_AXIS envvar is active."))
      << capture.dump();
  }
}
