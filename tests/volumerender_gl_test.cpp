// SoVolumeRender drawn into a real context: pixels read back and
// compared with colours composited here from the voxels and the colour
// map, slice counts seen through the abort callback, and the messages
// of the render flow.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Inventor/SbBox2f.h>
#include <Inventor/SbRotation.h>
#include <Inventor/SbViewVolume.h>
#include <Inventor/SbViewportRegion.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/actions/SoRayPickAction.h>
#include <Inventor/nodes/SoBaseColor.h>
#include <Inventor/nodes/SoComplexity.h>
#include <Inventor/nodes/SoCube.h>
#include <Inventor/nodes/SoDrawStyle.h>
#include <Inventor/nodes/SoLightModel.h>
#include <Inventor/nodes/SoMaterial.h>
#include <Inventor/nodes/SoOrthographicCamera.h>
#include <Inventor/nodes/SoPerspectiveCamera.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoTranslation.h>
#include <Inventor/system/gl.h>

#include <DarezoZid/nodes/SoTransferFunction.h>
#include <DarezoZid/nodes/SoVolumeData.h>
#include <DarezoZid/nodes/SoVolumeRender.h>

#include "DarezoZid/misc/PyxGLCapabilities.h"
#include "DarezoZid/misc/PyxUtil.h"
#include "GLTestFixture.h"
#include "MessageCapture.h"
#include "VolFileWriter.h"
#include "VolumeRenderScene.h"
#include "VoxelBlockProbe.h"

using orvane_test::Colour;
using orvane_test::Image;
using orvane_test::RGBA;
using orvane_test::SliceCall;
using orvane_test::SliceLog;
using orvane_test::VolumeRenderGL;
using orvane_test::logSlices;

namespace {

const char * const SOURCE = "SoVolumeRender::GLRender";

typedef Colour Composite(Colour dst, Colour src);

Colour
maxOf(Colour dst, Colour src)
{
  return Colour{ std::max(dst.r, src.r), std::max(dst.g, src.g), std::max(dst.b, src.b), 0 };
}

Colour
sumOf(Colour dst, Colour src)
{
  return Colour{ std::min(255.0, dst.r + src.r), std::min(255.0, dst.g + src.g),
                 std::min(255.0, dst.b + src.b), 0 };
}

Colour
over(Colour dst, Colour src)
{
  const double a = src.a / 255.0;
  return Colour{ a * src.r + (1 - a) * dst.r, a * src.g + (1 - a) * dst.g,
                 a * src.b + (1 - a) * dst.b, 0 };
}

struct CompositionCase {
  const char * name;
  int composition;
  Composite * composite;
  int tolerance;
};

class VolumeRenderComposition : public VolumeRenderGL,
                                public ::testing::WithParamInterface<CompositionCase> {};

} // namespace

// All slices along the view axis, NEAREST: each pixel block is its voxel
// column composited front layer last.
TEST_P(VolumeRenderComposition, EqualsTheLayersCompositedBackToFront)
{
  const CompositionCase & c = GetParam();
  this->volumerender->composition = c.composition;
  this->volumerender->numSlicesControl = SoVolumeRender::ALL;
  const Image image = this->renderScene();
  EXPECT_TRUE(this->glErrors().empty());
  EXPECT_TRUE(orvane_test::imagesNear(image, this->expected(c.composite), c.tolerance));
}

INSTANTIATE_TEST_SUITE_P(
  Compositions, VolumeRenderComposition,
  ::testing::Values(
    // GL_MAX takes the texel bytes as they are: exact but for the
    // texture modulation by white, which may round by one.
    CompositionCase{ "MaxIntensity", SoVolumeRender::MAX_INTENSITY, maxOf, 1 },
    // Four additions of texels each modulated with a rounding of one.
    CompositionCase{ "SumIntensity", SoVolumeRender::SUM_INTENSITY, sumOf, 4 },
    // Each of the four blends rounds its 8-bit result (at most half a
    // step each, plus one for the modulation): within 3 steps of the
    // exact composite.
    CompositionCase{ "AlphaBlending", SoVolumeRender::ALPHA_BLENDING, over, 3 }),
  [](const ::testing::TestParamInfo<CompositionCase> & info) { return info.param.name; });

TEST_F(VolumeRenderGL, DrawsAfterTheOpaqueSceneBlendedOverIt)
{
  // An opaque red wall behind the volume but later in the scene: the
  // volume must wait for it and blend over it, not hide it.
  SoSeparator * wall = new SoSeparator;
  SoTranslation * behind = new SoTranslation;
  behind->translation.setValue(0, 0, -5);
  SoLightModel * flat = new SoLightModel;
  flat->model = SoLightModel::BASE_COLOR;
  SoBaseColor * red = new SoBaseColor;
  red->rgb.setValue(1, 0, 0);
  SoCube * cube = new SoCube;
  cube->width = 4;
  cube->height = 4;
  wall->addChild(behind);
  wall->addChild(flat);
  wall->addChild(red);
  wall->addChild(cube);
  this->root->addChild(wall);

  const Image image = this->renderScene();
  EXPECT_TRUE(this->glErrors().empty());
  // The tolerance of the alpha blending case.
  EXPECT_TRUE(orvane_test::imagesNear(image, this->expected(over, Colour{ 255, 0, 0, 255 }), 3));
}

TEST_F(VolumeRenderGL, PerspectiveShowsTheVolumeOnlyWhereItsBoxProjects)
{
  SoPerspectiveCamera * perspective = new SoPerspectiveCamera;
  perspective->position.setValue(0.3f, -0.2f, 5.0f);
  perspective->heightAngle = float(M_PI / 4.0);
  perspective->nearDistance = 1.0f;
  perspective->farDistance = 10.0f;
  perspective->viewportMapping = SoCamera::LEAVE_ALONE;
  this->root->replaceChild(this->camera, perspective);
  // Opaque voxels: every covered pixel differs from the background.
  this->transferfunction->predefColorMap = SoTransferFunction::NONE;
  this->transferfunction->colorMapType = SoTransferFunction::RGBA;
  std::vector<float> map;
  for (int v = 0; v < 256; v++) map.insert(map.end(), { 1.0f, 0.5f, 0.25f, 1.0f });
  this->transferfunction->colorMap.setValues(0, int(map.size()), map.data());

  const Image image = this->renderScene();
  EXPECT_TRUE(this->glErrors().empty());

  const SbViewVolume volume = perspective->getViewVolume(1.0f);
  // Screen rectangle of the box, and of the nearest slice (z = 0.75 for
  // four layers in -1..1), which lies inside the union of all slices.
  auto project = [&](const SbVec3f & p) {
    SbVec3f screen;
    volume.projectToScreen(p, screen);
    return SbVec2f(screen[0] * 64.0f, screen[1] * 64.0f);
  };
  SbBox2f boxrect, slicerect;
  for (int corner = 0; corner < 8; corner++) {
    const float x = (corner & 1) ? 1.0f : -1.0f;
    const float y = (corner & 2) ? 1.0f : -1.0f;
    const float z = (corner & 4) ? 1.0f : -1.0f;
    boxrect.extendBy(project(SbVec3f(x, y, z)));
    if (corner & 4) slicerect.extendBy(project(SbVec3f(x, y, 0.75f)));
  }

  int covered = 0;
  for (int y = 0; y < 64; y++) for (int x = 0; x < 64; x++) {
    const RGBA pixel = image.at(x, y);
    const bool drawn = pixel.r != 0 || pixel.g != 0 || pixel.b != 0;
    const SbVec2f centre(x + 0.5f, y + 0.5f);
    SbBox2f inner = slicerect;
    inner.getMin() += SbVec2f(1, 1);
    inner.getMax() -= SbVec2f(1, 1);
    SbBox2f outer = boxrect;
    outer.getMin() -= SbVec2f(1, 1);
    outer.getMax() += SbVec2f(1, 1);
    if (inner.intersect(centre)) EXPECT_TRUE(drawn) << "pixel " << x << ", " << y;
    if (!outer.intersect(centre)) EXPECT_FALSE(drawn) << "pixel " << x << ", " << y;
    if (drawn) covered++;
  }
  EXPECT_GT(covered, 0);
}

namespace {

struct SliceCountCase {
  const char * name;
  int control;
  int numslices;
  float complexity;
  int expected; // the volume is 4 x 5 x 6, seen along z
};

class VolumeRenderSliceCount : public VolumeRenderGL,
                               public ::testing::WithParamInterface<SliceCountCase> {};

} // namespace

TEST_P(VolumeRenderSliceCount, AbortCallbackSeesTheSliceCount)
{
  const SliceCountCase & c = GetParam();
  std::vector<uint8_t> box(4 * 5 * 6, 100);
  this->data->setVolumeData(SbVec3s(4, 5, 6), box.data(), SoVolumeData::UNSIGNED_8BIT);
  this->volumerender->numSlicesControl = c.control;
  this->volumerender->numSlices = c.numslices;
  this->complexity->value = c.complexity;

  SliceLog log{ {}, NULL };
  this->volumerender->setAbortCallback(logSlices, &log);
  orvane_test::MessageCapture messages;
  this->renderScene();
  EXPECT_EQ(messages.count(), 0u) << messages.dump();
  ASSERT_EQ(int(log.calls.size()), c.expected);
  for (int i = 0; i < c.expected; i++) {
    EXPECT_EQ(log.calls[i].total, c.expected);
    EXPECT_EQ(log.calls[i].slice, i + 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
  Controls, VolumeRenderSliceCount,
  ::testing::Values(
    SliceCountCase{ "AllIsTheLayersAlongTheViewAxis", SoVolumeRender::ALL, 0, 0.5f, 6 },
    SliceCountCase{ "ManualTen", SoVolumeRender::MANUAL, 10, 0.5f, 10 },
    SliceCountCase{ "ManualZeroIsAll", SoVolumeRender::MANUAL, 0, 0.5f, 6 },
    SliceCountCase{ "AutomaticDefaultComplexity", SoVolumeRender::AUTOMATIC, 7, 0.5f, 7 },
    SliceCountCase{ "AutomaticFullComplexity", SoVolumeRender::AUTOMATIC, 7, 1.0f, 14 },
    SliceCountCase{ "AutomaticZeroComplexity", SoVolumeRender::AUTOMATIC, 7, 0.0f, 0 }),
  [](const ::testing::TestParamInfo<SliceCountCase> & info) { return info.param.name; });

// The largest numSlices (a scene file may hold it) would loop two
// thousand million times a frame: the stack draws at most 16 slices per
// voxel layer along its axis (6 layers along z), with one warning for
// the first count cut, one above the bound.
TEST_F(VolumeRenderGL, SliceCountIsBoundedByTheLayersAlongTheAxis)
{
  std::vector<uint8_t> box(4 * 5 * 6, 100);
  this->data->setVolumeData(SbVec3s(4, 5, 6), box.data(), SoVolumeData::UNSIGNED_8BIT);
  this->volumerender->numSlicesControl = SoVolumeRender::MANUAL;
  SliceLog log{ {}, NULL };
  this->volumerender->setAbortCallback(logSlices, &log);
  orvane_test::MessageCapture messages;
  for (const int asked : { 96, 97, 2147483647 }) {
    SCOPED_TRACE(asked);
    this->volumerender->numSlices = asked;
    log.calls.clear();
    this->renderScene();
    ASSERT_EQ(log.calls.size(), 16u * 6u);
    EXPECT_EQ(log.calls.front().total, 16 * 6);
  }
  EXPECT_EQ(messages.count(SoDebugError::WARNING), 1u) << messages.dump();
  EXPECT_TRUE(messages.contains(SoDebugError::WARNING, "PyxPageHandler::render",
                                "97 slices asked for, 96 drawn")) << messages.dump();
}

TEST_F(VolumeRenderGL, AllSlicesFollowTheAxisFacingTheViewer)
{
  std::vector<uint8_t> box(4 * 5 * 6, 100);
  this->data->setVolumeData(SbVec3s(4, 5, 6), box.data(), SoVolumeData::UNSIGNED_8BIT);
  SoOrthographicCamera * side = static_cast<SoOrthographicCamera *>(this->camera);
  side->position.setValue(10, 0, 0);
  side->orientation.setValue(SbRotation(SbVec3f(0, 1, 0), float(M_PI / 2)));
  SliceLog log{ {}, NULL };
  this->volumerender->setAbortCallback(logSlices, &log);
  this->renderScene();
  ASSERT_FALSE(log.calls.empty());
  EXPECT_EQ(log.calls.front().total, 4);
}

TEST_F(VolumeRenderGL, AbortDrawsNothingAndSkipLeavesSlicesOut)
{
  SliceLog abortall{ {}, [](int) { return SoVolumeRender::ABORT; } };
  this->volumerender->setAbortCallback(logSlices, &abortall);
  const Image aborted = this->renderScene();
  EXPECT_EQ(abortall.calls.size(), 1u);
  EXPECT_TRUE(orvane_test::imagesNear(aborted, Image(64, 64, RGBA{ 0, 0, 0, 255 }), 0));

  // Skipping odd slice numbers draws the layers k = 1 and 3 only.
  SliceLog skipodd{ {}, [](int slice) {
    return (slice % 2) ? SoVolumeRender::SKIP : SoVolumeRender::CONTINUE; } };
  this->volumerender->composition = SoVolumeRender::MAX_INTENSITY;
  this->volumerender->setAbortCallback(logSlices, &skipodd);
  const Image skipped = this->renderScene();
  EXPECT_EQ(skipodd.calls.size(), 4u);
  std::vector<uint8_t> original = this->voxels;
  for (int j = 0; j < 4; j++) for (int i = 0; i < 4; i++) {
    this->voxels[this->index(i, j, 0)] = 0;
    this->voxels[this->index(i, j, 2)] = 0;
  }
  const Image expected = this->expected(maxOf);
  this->voxels = original;
  EXPECT_TRUE(orvane_test::imagesNear(skipped, expected, 1));
}

TEST_F(VolumeRenderGL, LineDrawStyleDrawsTheOutlineOnTheVolumeBox)
{
  // A box off the origin, (0, 0, 0)-(1, 1, 1): the outline must lie on it,
  // not on a cube of that size around the node's origin.
  this->data->setVolumeSize(SbBox3f(0, 0, 0, 1, 1, 1));
  SoDrawStyle * style = new SoDrawStyle;
  style->style = SoDrawStyle::LINES;
  this->root->insertChild(style, this->root->findChild(this->volumerender));
  // Also without a transfer function (the root held its last reference).
  this->root->removeChild(this->transferfunction);
  orvane_test::MessageCapture messages;
  const Image image = this->renderScene();
  EXPECT_TRUE(this->glErrors().empty());
  EXPECT_EQ(messages.count(), 0u) << messages.dump();

  int inside = 0, outside = 0;
  for (int y = 0; y < 64; y++) for (int x = 0; x < 64; x++) {
    const RGBA p = image.at(x, y);
    if (p.r == 0 && p.g == 0 && p.b == 0) continue;
    // Pixels 32..63 cover x and y from 0 to 1.
    if (x >= 31 && y >= 31) inside++;
    else outside++;
  }
  EXPECT_GT(inside, 0);
  EXPECT_EQ(outside, 0);
}

TEST_F(VolumeRenderGL, MissingInputsWarnOnceAndDrawNothing)
{
  // Every message of these once per process: this test owns them all.
  const Image black(64, 64, RGBA{ 0, 0, 0, 255 });
  {
    SoSeparator * scene = new SoSeparator;
    scene->ref();
    scene->addChild(this->camera);
    scene->addChild(new SoVolumeRender);
    scene->addChild(new SoVolumeRender);
    orvane_test::MessageCapture messages;
    EXPECT_TRUE(orvane_test::imagesNear(this->render(scene), black, 0));
    EXPECT_EQ(messages.count(), 1u) << messages.dump();
    EXPECT_TRUE(messages.contains(SoDebugError::WARNING, SOURCE, "No SoVolumeData in scene graph before "
                                  "SoVolumeRender node.")) << messages.dump();
    scene->unref();
  }
  {
    this->transferfunction->ref();
    this->root->removeChild(this->transferfunction);
    orvane_test::MessageCapture messages;
    EXPECT_TRUE(orvane_test::imagesNear(this->renderScene(), black, 0));
    this->renderScene();
    EXPECT_EQ(messages.count(), 1u) << messages.dump();
    EXPECT_TRUE(messages.contains(SoDebugError::WARNING, SOURCE, "No SoTransferFunction in scene graph before "
                                  "SoVolumeRender node -- rendering aborted."))
      << messages.dump();
    this->root->insertChild(this->transferfunction, this->root->findChild(this->volumerender));
    this->transferfunction->unref();
  }
  {
    // A zero dimension on Y only is no valid volume either.
    orvane_test::VoxelBlockProbe * probe = new orvane_test::VoxelBlockProbe;
    probe->volume(1, SbVec3s(4, 0, 4), this->voxels.data(), SbBox3f(-1, -1, -1, 1, 1, 1));
    this->root->replaceChild(this->data, probe);
    orvane_test::MessageCapture messages;
    EXPECT_TRUE(orvane_test::imagesNear(this->renderScene(), black, 0));
    this->renderScene();
    EXPECT_EQ(messages.count(), 1u) << messages.dump();
    EXPECT_TRUE(messages.contains(SoDebugError::WARNING, SOURCE, "No valid volume seems to be "
                                  "available from the previous SoVolumeData.")) << messages.dump();
  }
}

TEST_F(VolumeRenderGL, BoundingBoxIsTheVolumeBox)
{
  this->data->setVolumeSize(SbBox3f(0, 1, 2, 3, 5, 7));
  SoGetBoundingBoxAction action(SbViewportRegion(64, 64));
  action.apply(this->root);
  const SbBox3f box = action.getBoundingBox();
  EXPECT_EQ(box.getMin(), SbVec3f(0, 1, 2));
  EXPECT_EQ(box.getMax(), SbVec3f(3, 5, 7));
  EXPECT_EQ(action.getCenter(), SbVec3f(1.5f, 3, 4.5f));
}

TEST_F(VolumeRenderGL, RealVolumeRendersWithoutErrorsAndTheSecondFrameBuildsNoTexture)
{
  ASSERT_FALSE(orvane_test::sharedDataDir().empty());
  this->data->fileName = orvane_test::sharedFile("itk_t1_head_128x128x62_aniso_u8.vol").c_str();
  this->transferfunction->predefColorMap = SoTransferFunction::TEMPERATURE;
  this->volumerender->interpolation = SoVolumeRender::LINEAR;

  orvane_test::MessageCapture messages;
  const Image first = this->renderScene();
  EXPECT_TRUE(this->glErrors().empty());
  EXPECT_EQ(messages.count(SoDebugError::ERROR), 0u) << messages.dump();

  // Texture names are handed out in order: a name taken before and after
  // the second frame shows whether the frame took any in between.
  GLuint before = 0, after = 0, probe = 0;
  glGenTextures(1, &before);
  glDeleteTextures(1, &before);
  glGenTextures(1, &probe);
  glDeleteTextures(1, &probe);
  const int step = int(probe) - int(before);
  glGenTextures(1, &before);
  glDeleteTextures(1, &before);
  const Image second = this->renderScene();
  glGenTextures(1, &after);
  glDeleteTextures(1, &after);
  EXPECT_EQ(int(after) - int(before), step) << "the second frame created textures";
  EXPECT_TRUE(this->glErrors().empty());
  EXPECT_TRUE(orvane_test::imagesNear(second, first, 0));

  int covered = 0;
  for (int y = 0; y < 64; y++) for (int x = 0; x < 64; x++) {
    const RGBA p = first.at(x, y);
    if (p.r || p.g || p.b) covered++;
  }
  EXPECT_GT(covered, 64 * 64 / 8) << "the head should cover a good part of the view";
}

TEST_F(VolumeRenderGL, SixteenBitVolumeWarnsOnceForAllItsTilesNodesAndFrames)
{
  // The warning is once per process: this test owns it.
  ASSERT_FALSE(orvane_test::sharedDataDir().empty());
  this->data->fileName =
    orvane_test::sharedFile("inia19_macaque_t1_168x206x128_u16.vol").c_str();
  this->transferfunction->predefColorMap = SoTransferFunction::GREY;
  // A second node draws the same volume again.
  this->root->addChild(new SoVolumeRender);

  orvane_test::MessageCapture messages;
  this->renderScene();
  // Seen from the side: the stack along X is converted as well.
  SoOrthographicCamera * camera = static_cast<SoOrthographicCamera *>(this->camera);
  camera->orientation = SbRotation(SbVec3f(0, 1, 0), float(M_PI / 2));
  camera->position = SbVec3f(10, 0, 0);
  this->renderScene();
  EXPECT_EQ(messages.count(), 1u) << messages.dump();
  EXPECT_TRUE(messages.contains(SoDebugError::WARNING, "PyxVoxelChunk::transfer2D",
                                "Voxels will therefore be scaled down to 8 bits."))
    << messages.dump();
}
