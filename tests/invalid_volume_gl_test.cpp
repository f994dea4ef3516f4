// Every shape that draws a volume first checks that the volume can be
// drawn: a zero dimension, missing voxels or an unknown voxel size draw
// nothing and post no error, render after render.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Inventor/nodes/SoSeparator.h>

#include <DarezoZid/nodes/SoObliqueSlice.h>
#include <DarezoZid/nodes/SoOrthoSlice.h>
#include <DarezoZid/nodes/SoTransferFunction.h>
#include <DarezoZid/nodes/SoVolumeRender.h>
#include <DarezoZid/nodes/SoVolumeSkin.h>

#include "GLTestFixture.h"
#include "MessageCapture.h"
#include "SliceScene.h"
#include "VoxelBlockProbe.h"

using namespace orvane_test;

namespace {

// Used for the fixture's window and for the expected image, which have to agree in size.
const int VIEW = 32;
const RGBA BLACK = { 0, 0, 0, 255 };

struct ShapeCase {
  const char * name;
  // A function rather than a node, because each volume gets a new scene and so needs a new shape.
  // The lambdas below state SoNode * as their return type, since a pointer to a function returning
  // a derived type would not convert.
  SoNode * (*make)(void);
};

void
PrintTo(const ShapeCase & c, std::ostream * os)
{
  *os << c.name;
}

class InvalidVolume : public GLTest, public ::testing::WithParamInterface<ShapeCase> {
protected:
  // GoogleTest constructs fixtures without arguments, so the window size is passed on here.
  InvalidVolume(void) : GLTest(VIEW, VIEW) {}
};

} // namespace

TEST_P(InvalidVolume, DrawsNothingAndPostsNoError)
{
  // Enough for 10 * 10 * 10 voxels of one byte. The three-byte volume would need 3000, so it has
  // to be turned down before its voxels are read.
  std::vector<uint8_t> voxels(1000, 200);
  struct {
    unsigned int bytes;
    SbVec3s dims;
    const void * data;
  } volumes[] = {
    { 1, SbVec3s(10, 0, 10), voxels.data() },
    { 1, SbVec3s(10, 10, 10), NULL },
    { 3, SbVec3s(10, 10, 10), voxels.data() },
  };
  for (const auto & volume : volumes) {
    // A new scene per volume, so nothing a shape keeps from one volume reaches the next.
    SoSeparator * root = new SoSeparator;
    root->ref();
    root->addChild(makeSliceCamera(2, -1.0f, -1.0f, 12.0f));
    VoxelBlockProbe * probe = new VoxelBlockProbe;
    probe->volume(volume.bytes, volume.dims, volume.data, SbBox3f(0, 0, 0, 10, 10, 10));
    root->addChild(probe);
    // Larger than the volume's 10 voxels along each axis, so the page size gives no reason of its
    // own to draw nothing.
    const SbVec3s pagesize(64, 64, 64);
    root->addChild(makeRenderSettings(&pagesize));
    root->addChild(makeTransferFunction(patternTable()));
    root->addChild(GetParam().make());
    // Created inside the loop, so the count starts at zero for each volume and the dump shows that
    // volume's messages alone.
    MessageCapture capture;
    // The second frame meets whatever the shape kept from the first, so a check made just once
    // would show here.
    for (int frame = 0; frame < 2; frame++) {
      EXPECT_TRUE(imagesNear(this->render(root), Image(VIEW, VIEW, BLACK), 0));
    }
    // Errors alone are counted; a warning would not fail the test.
    EXPECT_EQ(capture.count(SoDebugError::ERROR), 0u) << capture.dump();
    EXPECT_TRUE(this->glErrors().empty());
    root->unref();
  }
}

INSTANTIATE_TEST_SUITE_P(
  Shapes, InvalidVolume,
  ::testing::Values(ShapeCase{ "VolumeRender", []() -> SoNode * { return new SoVolumeRender; } },
                    ShapeCase{ "OrthoSlice", []() -> SoNode * { return new SoOrthoSlice; } },
                    ShapeCase{ "ObliqueSlice", []() -> SoNode * { return new SoObliqueSlice; } },
                    ShapeCase{ "VolumeSkin", []() -> SoNode * { return new SoVolumeSkin; } }),
  [](const ::testing::TestParamInfo<ShapeCase> & info) { return std::string(info.param.name); });
