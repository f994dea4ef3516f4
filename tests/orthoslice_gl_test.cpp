// SoOrthoSlice drawn into a real context. The cameras put voxel centres
// on pixel centres and the slices filter with NEAREST, so every pixel's
// colour follows from the voxels and the colour table alone. Run once
// with palette textures (fragment-program lookup) and once more, from
// EnvTests.cmake, with palettes switched off (RGBA textures).

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <algorithm>

#include <Inventor/SbViewportRegion.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/actions/SoRayPickAction.h>
#include <Inventor/nodes/SoCoordinate3.h>
#include <Inventor/nodes/SoFaceSet.h>
#include <Inventor/nodes/SoLightModel.h>
#include <Inventor/nodes/SoMaterial.h>
#include <Inventor/nodes/SoSeparator.h>

#include <DarezoZid/nodes/SoOrthoSlice.h>
#include <DarezoZid/nodes/SoTransferFunction.h>
#include <DarezoZid/nodes/SoVolumeData.h>

#include "DarezoZid/misc/PyxGLCapabilities.h"

#include "GLTestFixture.h"
#include "MessageCapture.h"
#include "SliceScene.h"
#include "VoxelBlockProbe.h"

using namespace orvane_test;

namespace {

// 6 pixels per voxel; the view shows page coordinates -1 .. 9, so a
// margin of background surrounds every page of the test volume.
const int VIEW = 60;
const float VIEWMIN = -1.0f;
const float VIEWSIZE = 10.0f;
const RGBA BLACK = { 0, 0, 0, 255 };

// 8-bit blending rounds each channel once; expected colours are
// computed in double and rounded, so a channel may differ by one.
const int BLEND_ROUNDING = 1;

bool
expectPalettes(void)
{
  const char * value = getenv("ORVANE_EXPECT_PALETTE");
  return !value || atoi(value) != 0;
}

// With PYX_USE_FLIPPED_Y_AXIS on (EnvTests.cmake) the slices show the
// volume upside down in y.
bool
flippedY(void)
{
  const char * value = getenv("ORVANE_EXPECT_FLIPPED");
  return value && atoi(value) != 0;
}

// The page-plane coordinate of a pixel centre.
float
pixelCoord(int pixel, int viewpixels, float viewmin, float viewsize)
{
  return viewmin + (float(pixel) + 0.5f) * viewsize / float(viewpixels);
}

// A scene of camera, white material (texture modulation keeps the table
// colours), volume, transfer function and slice; page size set as a
// data node would.
class SliceRenderScene {
public:
  SliceRenderScene(const TestVolume & volume, const std::vector<float> & table, int axis,
                   float viewmin = VIEWMIN, float viewsize = VIEWSIZE)
    : volume(volume), table(table), root(new SoSeparator), pagesize(64, 64, 64)
  {
    this->root->ref();
    this->root->addChild(makeSliceCamera(axis, viewmin, viewmin, viewsize));
    this->root->addChild(orvane_test::makeWhiteMaterial());
    this->probe = new VoxelBlockProbe;
    this->probe->volume(1, this->volume.dims, this->volume.voxels.data(),
                        SbBox3f(SbVec3f(0, 0, 0), SbVec3f(this->volume.dims[0], this->volume.dims[1],
                                                          this->volume.dims[2])));
    this->root->addChild(this->probe);
    this->root->addChild(makeRenderSettings(&this->pagesize, &this->palettes));
    this->transferfunction = makeTransferFunction(this->table);
    this->root->addChild(this->transferfunction);
    this->slice = new SoOrthoSlice;
    this->slice->axis.setValue(axis);
    this->slice->interpolation = SoOrthoSlice::NEAREST;
    this->root->addChild(this->slice);
  }
  ~SliceRenderScene() { this->root->unref(); }

  // What the slice must show: each pixel over a voxel of the page gets
  // that voxel's table colour blended over the background.
  Image expected(int alphause, const RGBA & background = BLACK) const {
    const int axis = this->slice->axis.getValue();
    const int layer = int(this->slice->sliceNumber.getValue());
    const SbVec3s & d = this->volume.dims;
    const int pagew = (axis == 0) ? d[2] : d[0];
    const int pageh = (axis == 1) ? d[2] : d[1];
    Image image(VIEW, VIEW, background);
    for (int py = 0; py < VIEW; py++) {
      for (int px = 0; px < VIEW; px++) {
        const float h = pixelCoord(px, VIEW, VIEWMIN, VIEWSIZE);
        const float v = pixelCoord(py, VIEW, VIEWMIN, VIEWSIZE);
        if (h < 0.0f || v < 0.0f || h >= pagew || v >= pageh) continue;
        SbVec3s ijk = pageVoxel(axis, layer, int(h), int(v));
        // The obsolete flipped-Y switch turns the volume's y around.
        if (flippedY()) ijk[1] = short(d[1] - 1 - ijk[1]);
        const int value = this->volume.at(ijk[0], ijk[1], ijk[2]);
        image.set(px, py, blendOver(tableColour(this->table, value, alphause), background));
      }
    }
    return image;
  }

  TestVolume volume;
  std::vector<float> table;
  SoSeparator * root;
  VoxelBlockProbe * probe;
  SoTransferFunction * transferfunction;
  SoOrthoSlice * slice;
  SbVec3s pagesize;
  SbBool palettes = FALSE;
};

// A red square in the plane z = depth covering x, y in [xmin, xmax] x
// [0, 8], drawn unlit.
SoSeparator *
redSquare(float xmin, float xmax, float depth)
{
  SoSeparator * sep = new SoSeparator;
  SoLightModel * model = new SoLightModel;
  model->model = SoLightModel::BASE_COLOR;
  sep->addChild(model);
  SoMaterial * red = new SoMaterial;
  red->diffuseColor.setValue(1, 0, 0);
  sep->addChild(red);
  SoCoordinate3 * coords = new SoCoordinate3;
  coords->point.set1Value(0, SbVec3f(xmin, 0, depth));
  coords->point.set1Value(1, SbVec3f(xmax, 0, depth));
  coords->point.set1Value(2, SbVec3f(xmax, 8, depth));
  coords->point.set1Value(3, SbVec3f(xmin, 8, depth));
  sep->addChild(coords);
  sep->addChild(new SoFaceSet);
  return sep;
}

struct AxisAlphaCase {
  const char * name;
  int axis;
  int slice;
  int alphause;
  short pagesize = 64; // 64: one tile per page; smaller: a grid of tiles
};

class OrthoSliceRender : public GLTest, public ::testing::WithParamInterface<AxisAlphaCase> {
protected:
  OrthoSliceRender(void) : GLTest(VIEW, VIEW) {}
};

} // namespace

TEST_P(OrthoSliceRender, ShowsTheTableColourOfEachVoxelOverTheBackground)
{
  const AxisAlphaCase & c = GetParam();
  SliceRenderScene scene(patternVolume(SbVec3s(8, 6, 4)), patternTable(), c.axis);
  scene.slice->sliceNumber = uint32_t(c.slice);
  scene.slice->alphaUse.setValue(c.alphause);
  scene.pagesize.setValue(c.pagesize, c.pagesize, c.pagesize);

  MessageCapture capture;
  const Image image = this->render(scene.root);
  EXPECT_EQ(scene.palettes, expectPalettes() ? TRUE : FALSE);
  EXPECT_TRUE(imagesNear(image, scene.expected(c.alphause), BLEND_ROUNDING));
  EXPECT_TRUE(this->glErrors().empty());
  EXPECT_EQ(capture.count(SoDebugError::ERROR), 0u) << capture.dump();
  EXPECT_EQ(capture.count(SoDebugError::WARNING), 0u) << capture.dump();

  // A second frame draws the same.
  EXPECT_TRUE(imagesNear(this->render(scene.root), scene.expected(c.alphause), BLEND_ROUNDING));
}

INSTANTIATE_TEST_SUITE_P(
  Cases, OrthoSliceRender,
  ::testing::Values(AxisAlphaCase{ "XAsIs", 0, 5, SoOrthoSlice::ALPHA_AS_IS },
                    AxisAlphaCase{ "XOpaque", 0, 0, SoOrthoSlice::ALPHA_OPAQUE },
                    AxisAlphaCase{ "XBinary", 0, 7, SoOrthoSlice::ALPHA_BINARY },
                    AxisAlphaCase{ "YAsIs", 1, 0, SoOrthoSlice::ALPHA_AS_IS },
                    AxisAlphaCase{ "YOpaque", 1, 5, SoOrthoSlice::ALPHA_OPAQUE },
                    AxisAlphaCase{ "YBinary", 1, 3, SoOrthoSlice::ALPHA_BINARY },
                    AxisAlphaCase{ "ZAsIs", 2, 3, SoOrthoSlice::ALPHA_AS_IS },
                    AxisAlphaCase{ "ZOpaque", 2, 1, SoOrthoSlice::ALPHA_OPAQUE },
                    AxisAlphaCase{ "ZBinary", 2, 0, SoOrthoSlice::ALPHA_BINARY },
                    // 4 x 4 tiles: full and partial tiles side by side.
                    AxisAlphaCase{ "XTiled", 0, 6, SoOrthoSlice::ALPHA_AS_IS, 4 },
                    AxisAlphaCase{ "YTiled", 1, 2, SoOrthoSlice::ALPHA_AS_IS, 4 },
                    AxisAlphaCase{ "ZTiled", 2, 2, SoOrthoSlice::ALPHA_AS_IS, 4 },
                    AxisAlphaCase{ "ZTiledNarrow", 2, 1, SoOrthoSlice::ALPHA_OPAQUE, 2 }),
  [](const ::testing::TestParamInfo<AxisAlphaCase> & info) { return std::string(info.param.name); });

class OrthoSliceScene : public GLTest {
protected:
  OrthoSliceScene(void) : GLTest(VIEW, VIEW) {}
};

TEST_F(OrthoSliceScene, IsBlendedOverOpaqueGeometryThatFollowsIt)
{
  SliceRenderScene scene(patternVolume(SbVec3s(8, 6, 4)), patternTable(), 2);
  scene.slice->sliceNumber = 2;
  scene.slice->alphaUse = SoOrthoSlice::ALPHA_AS_IS;
  // Behind the slice (z 2.5) but later in the graph: the slice must be
  // drawn after it to blend over it.
  scene.root->addChild(redSquare(-1.0f, 9.0f, 0.5f));
  const RGBA red = { 255, 0, 0, 255 };
  Image expected = scene.expected(SoOrthoSlice::ALPHA_AS_IS, red);
  for (int py = 0; py < VIEW; py++) {
    for (int px = 0; px < VIEW; px++) {
      const float y = pixelCoord(py, VIEW, VIEWMIN, VIEWSIZE);
      if (y < 0.0f || y >= 8.0f) expected.set(px, py, BLACK);
    }
  }
  EXPECT_TRUE(imagesNear(this->render(scene.root), expected, BLEND_ROUNDING));
}

struct ClipCase {
  const char * name;
  int side;
  float keptmin, keptmax;
};

class OrthoSliceClipRender : public GLTest, public ::testing::WithParamInterface<ClipCase> {
protected:
  OrthoSliceClipRender(void) : GLTest(VIEW, VIEW) {}
};

TEST_P(OrthoSliceClipRender, RemovesTheHalfSpaceOfTheShapeAfterIt)
{
  const ClipCase & c = GetParam();
  // An X slice seen edge-on from +Z: only its clip plane x = 3 (the
  // lower face of layer 3) shows, on the square drawn after it.
  SliceRenderScene scene(patternVolume(SbVec3s(8, 6, 4)), patternTable(), 2);
  scene.slice->axis = SoOrthoSlice::X;
  scene.slice->sliceNumber = 3;
  scene.slice->clipping = TRUE;
  scene.slice->clippingSide.setValue(c.side);
  scene.root->addChild(redSquare(0.0f, 8.0f, 2.0f));

  Image expected(VIEW, VIEW, BLACK);
  for (int py = 0; py < VIEW; py++) {
    for (int px = 0; px < VIEW; px++) {
      const float x = pixelCoord(px, VIEW, VIEWMIN, VIEWSIZE);
      const float y = pixelCoord(py, VIEW, VIEWMIN, VIEWSIZE);
      if (y >= 0.0f && y < 8.0f && x >= c.keptmin && x < c.keptmax) {
        expected.set(px, py, RGBA{ 255, 0, 0, 255 });
      }
    }
  }
  // Pixel centres never lie on the plane or the square's edges.
  EXPECT_TRUE(imagesNear(this->render(scene.root), expected, 0));
}

INSTANTIATE_TEST_SUITE_P(
  Sides, OrthoSliceClipRender,
  ::testing::Values(ClipCase{ "Back", SoOrthoSlice::BACK, 3.0f, 8.0f },
                    ClipCase{ "Front", SoOrthoSlice::FRONT, 0.0f, 3.0f }),
  [](const ::testing::TestParamInfo<ClipCase> & info) { return std::string(info.param.name); });

TEST_F(OrthoSliceScene, DrawsNothingWithoutATransferFunctionAndWarnsOnce)
{
  SliceRenderScene scene(patternVolume(SbVec3s(8, 6, 4)), patternTable(), 2);
  scene.root->removeChild(scene.transferfunction);
  MessageCapture capture;
  EXPECT_TRUE(imagesNear(this->render(scene.root), Image(VIEW, VIEW, BLACK), 0));
  EXPECT_TRUE(imagesNear(this->render(scene.root), Image(VIEW, VIEW, BLACK), 0));
  EXPECT_EQ(capture.count(), 1u) << capture.dump();
  EXPECT_TRUE(capture.contains(SoDebugError::WARNING, "SoOrthoSlice::GLRender",
                               "No SoTransferFunction in scene graph before SoOrthoSlice node"))
    << capture.dump();
}

// Without a data node before it the slice is silent in every traversal,
// frame after frame, as the other shapes are.
TEST_F(OrthoSliceScene, WithoutAVolumeSaysNothingWhenDrawnBoxedOrPicked)
{
  SliceRenderScene scene(patternVolume(SbVec3s(8, 6, 4)), patternTable(), 2);
  scene.root->removeChild(scene.probe);
  MessageCapture capture;
  for (int frame = 0; frame < 2; frame++) {
    EXPECT_TRUE(imagesNear(this->render(scene.root), Image(VIEW, VIEW, BLACK), 0));
    const SbViewportRegion viewport(VIEW, VIEW);
    SoGetBoundingBoxAction bbox(viewport);
    bbox.apply(scene.root);
    EXPECT_TRUE(bbox.getBoundingBox().isEmpty());
    SoRayPickAction pick(viewport);
    pick.setPoint(SbVec2s(VIEW / 2, VIEW / 2));
    pick.apply(scene.root);
    EXPECT_EQ(pick.getPickedPoint(), nullptr);
  }
  EXPECT_EQ(capture.count(), 0u) << capture.dump();
}

TEST_F(OrthoSliceScene, OutOfRangeSliceDrawsNothing)
{
  SliceRenderScene scene(patternVolume(SbVec3s(8, 6, 4)), patternTable(), 2);
  // Told once per node and value, not at each traversal of each frame;
  // another wrong value, or the same one after a right one, is told again.
  MessageCapture capture;
  for (uint32_t slice : { 4u, 4u, 5u, 5u, 1u, 5u }) {
    scene.slice->sliceNumber = slice;
    const Image expected = slice < 4 ? this->render(scene.root) : Image(VIEW, VIEW, BLACK);
    EXPECT_TRUE(imagesNear(this->render(scene.root), expected, 0)) << slice;
  }
  ASSERT_EQ(capture.count(), 3u) << capture.dump();
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(capture.messages()[i].source, "SoOrthoSliceP::confirmValidInContext");
    EXPECT_EQ(capture.messages()[i].text, i == 0 ? "SoOrthoSlice::sliceNumber value 4 out of range [0, 3]"
                                                 : "SoOrthoSlice::sliceNumber value 5 out of range [0, 3]");
  }
}

TEST_F(OrthoSliceScene, FollowsSliceNumberAndVolumeChanges)
{
  SliceRenderScene scene(patternVolume(SbVec3s(8, 6, 4)), patternTable(), 2);
  scene.slice->alphaUse = SoOrthoSlice::ALPHA_OPAQUE;
  for (int layer : { 1, 3, 1 }) {
    scene.slice->sliceNumber = uint32_t(layer);
    EXPECT_TRUE(imagesNear(this->render(scene.root), scene.expected(SoOrthoSlice::ALPHA_OPAQUE),
                           BLEND_ROUNDING)) << "layer " << layer;
  }
  // New voxels in the same buffer: the data node touches itself.
  for (uint8_t & v : scene.volume.voxels) v = uint8_t(v + 1);
  scene.probe->volume(1, scene.volume.dims, scene.volume.voxels.data(),
                      SbBox3f(0, 0, 0, 8, 6, 4));
  EXPECT_TRUE(imagesNear(this->render(scene.root), scene.expected(SoOrthoSlice::ALPHA_OPAQUE),
                         BLEND_ROUNDING));
}

// Palette textures hold indices into 256 entries; a table of another
// size cannot be a palette, so tiles built as palettes under the first
// table must be drawn anew with the colours of the second (entries past
// its end are transparent).
TEST_F(OrthoSliceScene, FollowsATableThatCannotBeAPalette)
{
  SliceRenderScene scene(patternVolume(SbVec3s(8, 6, 4)), patternTable(), 2);
  scene.slice->sliceNumber = 1;
  scene.slice->alphaUse = SoOrthoSlice::ALPHA_AS_IS;
  EXPECT_TRUE(imagesNear(this->render(scene.root), scene.expected(SoOrthoSlice::ALPHA_AS_IS),
                         BLEND_ROUNDING));

  const int entries = 40;
  scene.transferfunction->colorMap.setValues(0, entries * 4, scene.table.data());
  scene.transferfunction->colorMap.setNum(entries * 4);
  std::fill(scene.table.begin() + entries * 4, scene.table.end(), 0.0f);
  EXPECT_TRUE(imagesNear(this->render(scene.root), scene.expected(SoOrthoSlice::ALPHA_AS_IS),
                         BLEND_ROUNDING));
}

// A context without textures of any size uploads only the interior of
// each tile's framed buffer. A volume tiled into many sub-pages, filtered
// with LINEAR and sampled at two pixels per voxel, so that pixels fall
// between texel centres and next to tile edges: a constant volume must
// still give one colour everywhere, tile edges clamping to their own
// voxels rather than fading to transparent black. (With textures of any
// size, tile_edges_gl_test compares tiles with one whole tile.)
class OrthoSliceSeams : public GLTest {
protected:
  OrthoSliceSeams(void) : GLTest(64, 64) {}
  void TearDown(void) override {
    PyxGLCapabilities::clearOverrides();
    GLTest::TearDown();
  }
};

TEST_F(OrthoSliceSeams, PowerOfTwoTexturesJoinWithoutSeamsUnderLinearFiltering)
{
  PyxGLCapabilities::setOverride(PyxGLCapabilities::TEXTURE_NON_POWER_OF_TWO,
                                 PyxGLCapabilities::FORCE_NO);
  const std::vector<float> table = patternTable();
  const int value = 7; // a partly transparent entry
  SliceRenderScene scene(constantVolume(SbVec3s(32, 32, 2), uint8_t(value)), table, 2,
                         0.0f, 32.0f);
  scene.pagesize.setValue(8, 8, 8);
  scene.slice->interpolation = SoOrthoSlice::LINEAR;
  scene.slice->alphaUse = SoOrthoSlice::ALPHA_AS_IS;
  const Image expected(64, 64, blendOver(tableColour(table, value, 0), BLACK));
  EXPECT_TRUE(imagesNear(this->render(scene.root), expected, BLEND_ROUNDING));
}

// With PYX_DEBUG_ORTHOSLICE set (EnvTests.cmake, ORVANE_EXPECT_OUTLINE=1)
// the slice's bounding box is outlined in white lines two pixels wide.
TEST_F(OrthoSliceScene, DebugSwitchOutlinesTheBoundingBox)
{
  const char * expect = getenv("ORVANE_EXPECT_OUTLINE");
  const bool outline = expect && atoi(expect) != 0;
  SliceRenderScene scene(patternVolume(SbVec3s(8, 6, 4)), patternTable(), 2);
  const Image image = this->render(scene.root);
  // Just left of the page's left edge x = 0 (pixels 5 and 6 straddle
  // it), half way up; and well away from every edge.
  const RGBA edge = image.at(5, 20), away = image.at(2, 20);
  if (outline) {
    EXPECT_EQ(edge.r + edge.g + edge.b, 3 * 255);
  }
  else {
    EXPECT_EQ(edge.r + edge.g + edge.b, 0);
  }
  EXPECT_EQ(away.r + away.g + away.b, 0);
}

// The same through a real data node: its page size (here tiles of 4)
// and settings reach the slice through the state.
struct DataNodeCase {
  const char * name;
  int bytespervoxel;
};

class OrthoSliceDataNode : public GLTest, public ::testing::WithParamInterface<DataNodeCase> {
protected:
  OrthoSliceDataNode(void) : GLTest(VIEW, VIEW) {}
};

TEST_P(OrthoSliceDataNode, ShowsTheVolumeOfTheDataNode)
{
  const DataNodeCase & c = GetParam();
  const SbVec3s dims(8, 6, 4);
  const TestVolume volume = patternVolume(dims);
  const std::vector<float> table = patternTable();
  // 16-bit voxels are drawn by their high byte.
  std::vector<uint16_t> wide(volume.voxels.size());
  for (size_t i = 0; i < wide.size(); i++) wide[i] = uint16_t(volume.voxels[i] << 8 | 0x5A);

  SoSeparator * root = new SoSeparator;
  root->ref();
  root->addChild(makeSliceCamera(2, VIEWMIN, VIEWMIN, VIEWSIZE));
  root->addChild(orvane_test::makeWhiteMaterial());
  SoVolumeData * data = new SoVolumeData;
  if (c.bytespervoxel == 2) {
    data->setVolumeData(dims, wide.data(), SoVolumeData::UNSIGNED_16BIT);
  }
  else {
    data->setVolumeData(dims, const_cast<uint8_t *>(volume.voxels.data()));
  }
  data->setVolumeSize(SbBox3f(0, 0, 0, 8, 6, 4));
  data->setPageSize(4);
  data->useCompressedTexture = FALSE; // lossy; the pixels are compared exactly
  root->addChild(data);
  root->addChild(makeTransferFunction(table));
  SoOrthoSlice * slice = new SoOrthoSlice;
  slice->sliceNumber = 2;
  slice->interpolation = SoOrthoSlice::NEAREST;
  slice->alphaUse = SoOrthoSlice::ALPHA_AS_IS;
  root->addChild(slice);

  Image expected(VIEW, VIEW, BLACK);
  for (int py = 0; py < VIEW; py++) {
    for (int px = 0; px < VIEW; px++) {
      const float x = pixelCoord(px, VIEW, VIEWMIN, VIEWSIZE);
      const float y = pixelCoord(py, VIEW, VIEWMIN, VIEWSIZE);
      if (x < 0.0f || y < 0.0f || x >= 8.0f || y >= 6.0f) continue;
      const int value = volume.at(int(x), int(y), 2);
      expected.set(px, py, blendOver(tableColour(table, value, 0), BLACK));
    }
  }
  MessageCapture capture;
  EXPECT_TRUE(imagesNear(this->render(root), expected, BLEND_ROUNDING));
  EXPECT_EQ(capture.count(SoDebugError::ERROR), 0u) << capture.dump();
  root->unref();
}

INSTANTIATE_TEST_SUITE_P(
  Voxels, OrthoSliceDataNode,
  ::testing::Values(DataNodeCase{ "EightBit", 1 }, DataNodeCase{ "SixteenBit", 2 }),
  [](const ::testing::TestParamInfo<DataNodeCase> & info) { return std::string(info.param.name); });

// A render cache of the separator above the slice must not replay a
// frame without the slice queueing itself for the delayed pass.
TEST_F(OrthoSliceScene, StaysVisibleUnderARenderCachingSeparator)
{
  SliceRenderScene scene(patternVolume(SbVec3s(8, 6, 4)), patternTable(), 2);
  scene.slice->alphaUse = SoOrthoSlice::ALPHA_OPAQUE;
  SoSeparator * top = new SoSeparator;
  top->ref();
  top->renderCaching = SoSeparator::ON;
  top->addChild(scene.root);
  for (int frame = 0; frame < 4; frame++) {
    EXPECT_TRUE(imagesNear(this->render(top), scene.expected(SoOrthoSlice::ALPHA_OPAQUE),
                           BLEND_ROUNDING)) << "frame " << frame;
  }
  top->unref();
}
