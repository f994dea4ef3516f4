// The installed offscreen renderer: pictures of known scenes at several
// sizes and colour formats from one context, the GLX fallback, and the
// release of the library's per-context resources when it goes.

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <Inventor/nodes/SoBaseColor.h>
#include <Inventor/nodes/SoCube.h>
#include <Inventor/nodes/SoLightModel.h>
#include <Inventor/nodes/SoOrthographicCamera.h>
#include <Inventor/nodes/SoSeparator.h>

#include <DarezoZid/misc/SoHeadlessRenderer.h>
#include <DarezoZid/misc/SoVolumeScene.h>
#include <DarezoZid/nodes/SoTransferFunction.h>
#include <DarezoZid/nodes/SoVolumeData.h>
#include <DarezoZid/nodes/SoVolumeRender.h>

#include "DarezoZid/misc/PyxResourceManager.h"
#include "MessageCapture.h"
#include "XvfbServer.h"

using namespace orvane_test;

namespace {

// A unit square of colour `rgb`, unlit, in an orthographic view of
// height 4 around it: it covers the middle quarter of the height, and
// the same width in pixels whatever the aspect.
SoSeparator *
squareScene(const SbColor & rgb)
{
  SoSeparator * root = new SoSeparator;
  SoOrthographicCamera * camera = new SoOrthographicCamera;
  camera->position.setValue(0, 0, 5);
  camera->height = 4.0f;
  root->addChild(camera);
  SoLightModel * model = new SoLightModel;
  model->model = SoLightModel::BASE_COLOR;
  root->addChild(model);
  SoBaseColor * colour = new SoBaseColor;
  colour->rgb = rgb;
  root->addChild(colour);
  SoCube * cube = new SoCube;
  cube->width = cube->height = cube->depth = 1.0f;
  root->addChild(cube);
  return root;
}

// Whether pixel (x, y) of a w x h image lies on the square of
// squareScene(): the view's shorter side spans 4 units (the camera
// adjusts to the viewport), so one unit is min(w, h) / 4 pixels, centred.
bool
onSquare(int x, int y, int w, int h)
{
  const double unit = std::min(w, h) / 4.0;
  const double dx = x + 0.5 - w / 2.0, dy = y + 0.5 - h / 2.0;
  return dx > -unit / 2 && dx < unit / 2 && dy > -unit / 2 && dy < unit / 2;
}

// Pixels that differ from the expected square over the background, but
// for those within a pixel of its edge.
int
wrongPixels(const unsigned char * rgba, int w, int h, const unsigned char square[4],
            const unsigned char background[4])
{
  const double unit = std::min(w, h) / 4.0;
  int wrong = 0;
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      const double dx = std::abs(x + 0.5 - w / 2.0), dy = std::abs(y + 0.5 - h / 2.0);
      const double edge = std::max(dx, dy) - unit / 2;
      if (edge > -1.0 && edge < 1.0) continue;
      const unsigned char * expected = onSquare(x, y, w, h) ? square : background;
      const unsigned char * pixel = rgba + 4 * (size_t(y) * w + x);
      for (int c = 0; c < 4; c++) {
        if (std::abs(int(pixel[c]) - int(expected[c])) > 1) { wrong++; break; }
      }
    }
  }
  return wrong;
}

// A maximum intensity projection of an N x N x N cube of 8-bit voxels
// through GREY, filling an orthographic view; referenced.
SoSeparator *
mipScene(int n, uint8_t * voxels)
{
  SoSeparator * root = new SoSeparator;
  root->ref();
  SoOrthographicCamera * camera = new SoOrthographicCamera;
  camera->position.setValue(0, 0, 5);
  camera->height = 2.0f;
  root->addChild(camera);
  SoVolumeData * data = new SoVolumeData;
  data->setVolumeData(SbVec3s(short(n), short(n), short(n)), voxels, SoVolumeData::UNSIGNED_8BIT);
  root->addChild(data);
  SoTransferFunction * transfer = new SoTransferFunction;
  transfer->predefColorMap = SoTransferFunction::GREY;
  root->addChild(transfer);
  SoVolumeRender * render = new SoVolumeRender;
  render->composition = SoVolumeRender::MAX_INTENSITY;
  root->addChild(render);
  return root;
}

struct Frame {
  int width, height;
  bool floating;
};

} // namespace

// One renderer draws frames of several sizes and both colour formats:
// the context and its cache context id stay; each picture is right.
TEST(HeadlessRenderer, OneContextDrawsEveryFrameSizeAndFormat)
{
  SoSeparator * root = squareScene(SbColor(1.0f, 0.5f, 0.0f));
  root->ref();
  SoHeadlessRenderer renderer(SbViewportRegion(64, 64));
  ASSERT_TRUE(renderer.isValid()) << renderer.getError().getString();
  EXPECT_EQ(renderer.getPlatform(), SoHeadlessRenderer::EGL);
  renderer.setBackgroundColor(SbColor(0.0f, 0.0f, 0.3f));
  const uint32_t cachecontext = renderer.getCacheContext();
  const unsigned char square[4] = { 255, 128, 0, 255 };
  const unsigned char background[4] = { 0, 0, 77, 0 };
  const Frame frames[] = {
    { 64, 64, false }, { 96, 40, false }, { 33, 65, true }, { 64, 64, true }, { 20, 20, false },
  };
  for (const Frame & frame : frames) {
    SCOPED_TRACE(std::to_string(frame.width) + "x" + std::to_string(frame.height) +
                 (frame.floating ? " float" : " RGBA8"));
    renderer.setViewportRegion(SbViewportRegion(short(frame.width), short(frame.height)));
    renderer.setFloatBuffer(frame.floating);
    ASSERT_TRUE(renderer.render(root)) << renderer.getError().getString();
    EXPECT_EQ(renderer.getCacheContext(), cachecontext);
    EXPECT_EQ(wrongPixels(renderer.getBuffer(), frame.width, frame.height, square, background), 0);
    if (frame.floating) {
      ASSERT_NE(renderer.getFloatBuffer(), nullptr);
      // The clear colour, not rounded to 8 bits (77/255 would be 0.30196).
      EXPECT_FLOAT_EQ(renderer.getFloatBuffer()[2], 0.3f);
    }
    else {
      EXPECT_EQ(renderer.getFloatBuffer(), nullptr);
    }
  }
  root->unref();
}

TEST(HeadlessRenderer, BackgroundAlphaIsWhatTheClearGives)
{
  SoSeparator * root = squareScene(SbColor(1, 1, 1));
  root->ref();
  SoHeadlessRenderer renderer(SbViewportRegion(16, 16));
  ASSERT_TRUE(renderer.isValid()) << renderer.getError().getString();
  renderer.setBackgroundAlpha(1.0f);
  ASSERT_TRUE(renderer.render(root));
  EXPECT_EQ(renderer.getBuffer()[3], 255);
  root->unref();
}

// The ready scene's default look is the tools': a linear grey ramp, so a
// volume of the middle value shows middle grey in a maximum intensity
// projection; the predefined GREY map shows it darker.
TEST(HeadlessRenderer, VolumeSceneShowsTheMiddleValueAsMiddleGrey)
{
  static uint8_t voxels[8 * 8 * 8];
  std::fill(voxels, voxels + sizeof(voxels), uint8_t(128));
  SoVolumeData * data = new SoVolumeData;
  data->setVolumeData(SbVec3s(8, 8, 8), voxels, SoVolumeData::UNSIGNED_8BIT);
  SoVolumeScene scene;
  scene.setVolume(data);
  scene.setComposition(SoVolumeRayCast::MAX_INTENSITY);
  scene.setOrthographic(TRUE);
  EXPECT_EQ(scene.getColorMap(), SoTransferFunction::NONE);
  SoHeadlessRenderer renderer(SbViewportRegion(32, 32));
  ASSERT_TRUE(renderer.isValid()) << renderer.getError().getString();
  renderer.setBackgroundColor(SbColor(0, 0, 1));
  for (const auto & look : { std::make_pair(SoTransferFunction::NONE, 128),
                             std::make_pair(SoTransferFunction::GREY, 92) }) {
    scene.setColorMap(look.first);
    ASSERT_TRUE(renderer.render(scene.getSceneGraph()));
    const unsigned char * middle = renderer.getBuffer() + 4 * (16 * 32 + 16);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(int(middle[k]), look.second, 1) << "map " << look.first;
  }
}

// A volume drawn by one renderer leaves textures in the library's
// per-context bookkeeping; destroying the renderer hands them back, and
// another renderer draws the same scene again.
TEST(HeadlessRenderer, DestroyingTheRendererReleasesTheLibrarysResources)
{
  static uint8_t voxels[4 * 4 * 4];
  for (uint8_t & v : voxels) v = 200;
  SoSeparator * root = mipScene(4, voxels);

  MessageCapture capture;
  uint32_t first = 0;
  for (int pass = 0; pass < 2; pass++) {
    SCOPED_TRACE(pass);
    std::unique_ptr<SoHeadlessRenderer> renderer(new SoHeadlessRenderer(SbViewportRegion(8, 8)));
    ASSERT_TRUE(renderer->isValid());
    ASSERT_TRUE(renderer->render(root));
    EXPECT_GT(renderer->getBuffer()[4 * (4 * 8 + 4)], 100);  // the volume is drawn
    first = renderer->getCacheContext();
    EXPECT_NE(PyxResourceManager::find(first), nullptr);
    renderer.reset();
    EXPECT_EQ(PyxResourceManager::find(first), nullptr);
  }
  EXPECT_EQ(capture.count(SoDebugError::WARNING), 0u) << capture.dump();
  root->unref();
}

// Renderers on several threads at once, each with a volume scene of its
// own and no lock of the application's: each draws what one renderer
// alone draws (the first frame of each is serialised by the renderer).
TEST(HeadlessRenderer, RenderersOnSeveralThreadsDrawAsOneAlone)
{
  const int THREADS = 4, FRAMES = 3, N = 8;
  struct OwnScene {
    std::vector<uint8_t> voxels;
    SoSeparator * root;
  };
  std::vector<OwnScene> scenes(THREADS);
  for (int t = 0; t < THREADS; t++) {
    scenes[t].voxels.resize(N * N * N);
    for (int i = 0; i < N * N * N; i++) scenes[t].voxels[i] = uint8_t((i % N) * 32 + t * 8);
    scenes[t].root = mipScene(N, scenes[t].voxels.data());
    // Coin's context destruction, when a renderer ends, would clean up
    // the other threads' separator caches unlocked (README, Threads).
    scenes[t].root->renderCaching = SoSeparator::OFF;
  }
  // The threads first: in a process of its own (as CTest runs it) their
  // renders are the process's first applies.
  std::vector<std::vector<unsigned char>> drawn(THREADS * FRAMES);
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; t++) {
    threads.emplace_back([&, t]() {
      SoHeadlessRenderer renderer(SbViewportRegion(16, 16));
      for (int frame = 0; frame < FRAMES; frame++) {
        if (!renderer.render(scenes[t].root)) return;
        drawn[t * FRAMES + frame].assign(renderer.getBuffer(),
                                         renderer.getBuffer() + 16 * 16 * 4);
      }
    });
  }
  for (std::thread & thread : threads) thread.join();
  std::vector<std::vector<unsigned char>> alone(THREADS);
  for (int t = 0; t < THREADS; t++) {
    SoHeadlessRenderer renderer(SbViewportRegion(16, 16));
    ASSERT_TRUE(renderer.render(scenes[t].root));
    alone[t].assign(renderer.getBuffer(), renderer.getBuffer() + 16 * 16 * 4);
  }
  for (int t = 0; t < THREADS; t++) {
    for (int frame = 0; frame < FRAMES; frame++) {
      EXPECT_TRUE(drawn[t * FRAMES + frame] == alone[t]) << "thread " << t << " frame " << frame;
    }
    scenes[t].root->unref();
  }
}

TEST(HeadlessRenderer, FallsBackToGLXOnAnXDisplay)
{
  XvfbServer server;
  if (!server.isRunning()) GTEST_SKIP() << "no virtual X display: " << server.getError();
  const char * previous = getenv("DISPLAY");
  const std::string saved = previous ? previous : "";
  setenv("DISPLAY", server.getDisplay().c_str(), 1);
  SoSeparator * root = squareScene(SbColor(0, 1, 0));
  root->ref();
  {
    SoHeadlessRenderer renderer(SbViewportRegion(40, 32), SoHeadlessRenderer::GLX);
    ASSERT_TRUE(renderer.isValid()) << renderer.getError().getString();
    EXPECT_EQ(renderer.getPlatform(), SoHeadlessRenderer::GLX);
    ASSERT_TRUE(renderer.render(root)) << renderer.getError().getString();
    const unsigned char square[4] = { 0, 255, 0, 255 };
    const unsigned char background[4] = { 0, 0, 0, 0 };
    EXPECT_EQ(wrongPixels(renderer.getBuffer(), 40, 32, square, background), 0);
  }
  root->unref();
  if (previous) setenv("DISPLAY", saved.c_str(), 1);
  else unsetenv("DISPLAY");
}

TEST(HeadlessRenderer, NoPlatformGivesOneErrorAndRendersNothing)
{
  const char * previous = getenv("DISPLAY");
  const std::string saved = previous ? previous : "";
  unsetenv("DISPLAY");
  SoHeadlessRenderer renderer(SbViewportRegion(8, 8), SoHeadlessRenderer::GLX);
  EXPECT_FALSE(renderer.isValid());
  EXPECT_NE(std::string(renderer.getError().getString()).find("DISPLAY"), std::string::npos)
    << renderer.getError().getString();
  SoSeparator * root = squareScene(SbColor(1, 1, 1));
  root->ref();
  EXPECT_FALSE(renderer.render(root));
  EXPECT_EQ(renderer.getBuffer(), nullptr);
  root->unref();
  if (previous) setenv("DISPLAY", saved.c_str(), 1);
}
