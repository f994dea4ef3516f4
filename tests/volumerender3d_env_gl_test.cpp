// The 3D renderer's switches that are read once per process, each run
// in a process of its own (EnvTests.cmake): the forced sub-cube, the
// slice count override and the information texts of PYX_DEBUG.

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Inventor/nodes/SoMaterial.h>
#include <Inventor/nodes/SoOrthographicCamera.h>
#include <Inventor/nodes/SoSeparator.h>

#include <DarezoZid/nodes/SoTransferFunction.h>
#include <DarezoZid/nodes/SoVolumeData.h>

#include "DarezoZid/misc/PyxUtil.h"
#include "CubeShape.h"
#include "GLTestFixture.h"
#include "MessageCapture.h"

using orvane_test::Image;
using orvane_test::RGBA;

namespace {

// A 32^3 volume of opaque voxels in (-1..1)^3, tiles of 16, seen along z.
class Switches3D : public orvane_test::GLTest {
protected:
  // The viewport is 64 x 64 pixels and the buffer holds 32 * 32 * 32 bytes, matching the
  // dimensions handed to setVolumeData in SetUp. As a member it outlives the scene, which TearDown
  // releases.
  Switches3D(void) : GLTest(64, 64), voxels(32 * 32 * 32, 200) {}

  void SetUp(void) override
  {
    GLTest::SetUp();
    this->root = new SoSeparator;
    // This reference keeps the scene alive across several render calls in one test; TearDown gives
    // it back.
    this->root->ref();
    // Traversal goes in the order of the children, so camera, material, volume data and transfer
    // function must all come before the shape that draws with them.
    this->root->addChild(orvane_test::makeOrthoCamera(-1, 1, -1, 1));
    this->root->addChild(orvane_test::makeWhiteMaterial());
    this->data = new SoVolumeData;
    this->data->setVolumeData(SbVec3s(32, 32, 32), this->voxels.data());
    this->data->setVolumeSize(SbBox3f(-1, -1, -1, 1, 1, 1));
    // Pages of 16 cut the 32 voxels of each side in two, giving the 2 x 2 x 2 grid whose tiles and
    // messages the tests expect.
    this->data->setPageSize(16);
    this->root->addChild(this->data);
    SoTransferFunction * tf = new SoTransferFunction;
    tf->predefColorMap = SoTransferFunction::NONE;
    tf->colorMapType = SoTransferFunction::RGBA;
    std::vector<float> map;
    // Every entry is opaque white, four floats each and 1024 in all, so a voxel's value has no
    // influence on whether its pixel shows.
    for (int v = 0; v < 256; v++) map.insert(map.end(), { 1.0f, 1.0f, 1.0f, 1.0f });
    tf->colorMap.setValues(0, int(map.size()), map.data());
    this->root->addChild(tf);
    this->shape = new orvane_test::CubeShape;
    this->shape->numslices = 40;
    this->root->addChild(this->shape);
  }

  void TearDown(void) override
  {
    this->root->unref();
    GLTest::TearDown();
  }

  SoSeparator * root;
  SoVolumeData * data;
  orvane_test::CubeShape * shape;
  std::vector<uint8_t> voxels;
};

// Adds one to the int behind userdata per call. Returning 0 each time lets the renderer go on to
// the next slice, so the total is the full slice count.
int
countSlice(int, int, void * userdata)
{
  ++*static_cast<int *>(userdata);
  return 0;
}

// Alpha is left out: the test is for any colour other than the black background.
bool
drawn(const RGBA & p)
{
  return p.r != 0 || p.g != 0 || p.b != 0;
}

} // namespace

// PYX_DEBUG_FORCE_SUBCUBE=ROW,COLUMN,DEPTH draws that tile only; one
// outside the grid is reported once and the whole volume is drawn.
TEST_F(Switches3D, ForcedSubCubeIsTheOnlyTileDrawn)
{
  const char * forced = getenv("PYX_DEBUG_FORCE_SUBCUBE");
  ASSERT_TRUE(forced != NULL) << "runs under PYX_DEBUG_FORCE_SUBCUBE";
  orvane_test::MessageCapture messages;
  const Image image = this->render(this->root);
  // The second frame shows that the warning is not repeated: the counts below cover both renders.
  this->render(this->root);
  // A tile is 16 of 32 voxels wide, so it covers 32 of the 64 pixels: column 1 starts at x = 32
  // and row 0 ends below y = 32. Tiles at either depth would cover the same pixels in this view.
  if (std::string(forced) == "0,1,0") {
    // Row 0, column 1: the right half of the bottom half of the picture.
    for (int y = 0; y < 64; y++) for (int x = 0; x < 64; x++) {
      EXPECT_EQ(drawn(image.at(x, y)), x >= 32 && y < 32) << x << ", " << y;
    }
    EXPECT_EQ(messages.count(SoDebugError::WARNING), 0u) << messages.dump();
    EXPECT_EQ(messages.count(SoDebugError::INFO), 0u) << "only with PYX_DEBUG: "
                                                      << messages.dump();
    return;
  }
  // Any other value is expected to name a tile outside the grid. The volume fills the camera's
  // view, so every pixel must be covered.
  for (int y = 0; y < 64; y++) for (int x = 0; x < 64; x++) {
    EXPECT_TRUE(drawn(image.at(x, y))) << x << ", " << y;
  }
  EXPECT_EQ(messages.count(SoDebugError::WARNING), 1u) << messages.dump();
  EXPECT_TRUE(messages.contains(SoDebugError::WARNING, "Pyx3DTexCube::render",
                                "lies outside the grid")) << messages.dump();
}

TEST_F(Switches3D, MaxSlicesReplacesTheSliceCount)
{
  ASSERT_TRUE(getenv("PYX_DEBUG_MAX_SLICES") != NULL) << "runs under PYX_DEBUG_MAX_SLICES";
  const int expected = atoi(getenv("PYX_DEBUG_MAX_SLICES"));
  int count = 0;
  this->shape->abortfunc = countSlice;
  this->shape->abortdata = &count;
  // The count asked for must not matter, whether small or large. The counter restarts each round,
  // since the callback only adds to it.
  for (const unsigned int asked : { 3u, 40u, 500u }) {
    count = 0;
    this->shape->numslices = asked;
    this->render(this->root);
    EXPECT_EQ(count, expected) << asked << " asked";
  }
}

// The grid facts are information for PYX_DEBUG only.
TEST_F(Switches3D, InformationTextsOnlyWithDebugOutput)
{
  orvane_test::MessageCapture messages;
  this->render(this->root);
  if (!PyxUtil::debugOutputEnabled()) {
    EXPECT_EQ(messages.count(SoDebugError::INFO), 0u) << messages.dump();
    return;
  }
  // Only the start of the text is matched, as the size itself depends on the GL driver.
  EXPECT_TRUE(messages.contains(SoDebugError::INFO, "Pyx3DTexCube::clampSubCubeSize",
                                "GL_MAX_3D_TEXTURE_SIZE==")) << messages.dump();
  EXPECT_TRUE(messages.contains(SoDebugError::INFO, "Pyx3DTexCube::Pyx3DTexCube",
                                "subcubedimensions==<16, 16, 16>")) << messages.dump();
  EXPECT_TRUE(messages.contains(SoDebugError::INFO, "Pyx3DTexCube::buildSubCube",
                                "number of subcubes needed == 8 (2 x 2 x 2)"))
    << messages.dump();
  // The text names tile <0, 1, 0>, so this check holds only in a process run with the value 0,1,0.
  if (getenv("PYX_DEBUG_FORCE_SUBCUBE")) {
    EXPECT_TRUE(messages.contains(SoDebugError::INFO, "Pyx3DTexCube::render",
                                  "debug: forced rendering of sub-cube <0, 1, 0> only"))
      << messages.dump();
  }
}
