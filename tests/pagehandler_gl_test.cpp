// The page handler drawing a whole volume as a stack of slices, through
// a small test shape, into a real context. The camera looks along Z so
// that the handler slices along Z and every pixel sees one voxel of
// each layer; the expected colours combine the layers' table colours
// as the compositions define it.

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <Inventor/SbRotation.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/nodes/SoMaterial.h>
#include <Inventor/nodes/SoOrthographicCamera.h>
#include <Inventor/nodes/SoSeparator.h>

#include <DarezoZid/nodes/SoTransferFunction.h>

#include "DarezoZid/misc/PyxGLCapabilities.h"
#include "DarezoZid/render/2D/PyxPageHandler.h"

#include "GLTestFixture.h"
#include "MessageCapture.h"
#include "PageStackScene.h"
#include "SliceScene.h"
#include "StackShape.h"
#include "VoxelBlockProbe.h"

using namespace orvane_test;

namespace {

// Alpha blending stores every layer's result in the 8-bit framebuffer,
// rounding (or truncating) it by less than one unit; the later layers
// carry that error on, scaled down by (1 - alpha). Against the exact
// value the picture may thus be off by up to one unit per layer drawn.
// Maximum, minimum and clamped sums of bytes are exact.
int
tolerance(int composition, size_t layers = 4)
{
  if (composition == PyxPageHandler::MAX_INTENSITY ||
      composition == PyxPageHandler::SUM_INTENSITY ||
      composition == PyxCompositionBlending::MIN_INTENSITY) return 0;
  return int(layers);
}

struct CompositionCase {
  const char * name;
  int composition;
  Side side;
  unsigned int numslices;
  std::vector<int> layers; // drawing order
  int expectedcomposition;
};

class PageHandlerComposition : public PageHandlerRender,
                               public ::testing::WithParamInterface<CompositionCase> {};

} // namespace

TEST_P(PageHandlerComposition, CombinesTheLayersBackToFront)
{
  const CompositionCase & c = GetParam();
  StackScene scene(c.side);
  scene.shape->composition = c.composition;
  scene.shape->numslices = c.numslices;
  MessageCapture capture;
  const Image image = this->render(scene.root);
  EXPECT_TRUE(imagesNear(image, scene.expected(c.layers, c.expectedcomposition),
                         tolerance(c.expectedcomposition, c.layers.size())));
  EXPECT_TRUE(this->glErrors().empty());
  EXPECT_EQ(capture.count(), 0u) << capture.dump();
}

INSTANTIATE_TEST_SUITE_P(
  Cases, PageHandlerComposition,
  ::testing::Values(
    CompositionCase{ "MaxIntensity", PyxPageHandler::MAX_INTENSITY, POSITIVE, 4, { 0, 1, 2, 3 },
                     PyxPageHandler::MAX_INTENSITY },
    CompositionCase{ "SumIntensity", PyxPageHandler::SUM_INTENSITY, POSITIVE, 4, { 0, 1, 2, 3 },
                     PyxPageHandler::SUM_INTENSITY },
    // SoVolumeRayCast's minimum, drawn through slices where it cannot cast.
    CompositionCase{ "MinIntensity", PyxCompositionBlending::MIN_INTENSITY, POSITIVE, 4,
                     { 0, 1, 2, 3 }, PyxCompositionBlending::MIN_INTENSITY },
    CompositionCase{ "AlphaBlending", PyxPageHandler::ALPHA_BLENDING, POSITIVE, 4, { 0, 1, 2, 3 },
                     PyxPageHandler::ALPHA_BLENDING },
    CompositionCase{ "AlphaBlendingFromBelow", PyxPageHandler::ALPHA_BLENDING, NEGATIVE, 4,
                     { 3, 2, 1, 0 }, PyxPageHandler::ALPHA_BLENDING },
    // Two slices of four layers: layers 0 and 2 (4 * 0.5 + 0.5 = 2.5).
    CompositionCase{ "TwoSlicesSpreadOverFourLayers", PyxPageHandler::SUM_INTENSITY, POSITIVE, 2,
                     { 0, 2 }, PyxPageHandler::SUM_INTENSITY },
    CompositionCase{ "TwoSlicesFromBelow", PyxPageHandler::SUM_INTENSITY, NEGATIVE, 2, { 3, 1 },
                     PyxPageHandler::SUM_INTENSITY },
    // Eight slices: several layers twice, the last rounded back to 3.
    CompositionCase{ "EightSlicesRepeatLayers", PyxPageHandler::SUM_INTENSITY, POSITIVE, 8,
                     { 0, 1, 1, 2, 2, 3, 3, 3 }, PyxPageHandler::SUM_INTENSITY },
    // An unknown composition blends as ALPHA_BLENDING.
    CompositionCase{ "UnknownCompositionBlendsAlpha", 5, POSITIVE, 4, { 0, 1, 2, 3 },
                     PyxPageHandler::ALPHA_BLENDING },
    CompositionCase{ "NegativeCompositionBlendsAlpha", -1, POSITIVE, 4, { 0, 1, 2, 3 },
                     PyxPageHandler::ALPHA_BLENDING }),
  [](const ::testing::TestParamInfo<CompositionCase> & info) { return std::string(info.param.name); });

TEST_F(PageHandlerRender, WithoutBlendEquationsIntensityCompositionsBlendAlphaAndWarnOnce)
{
  PyxGLCapabilities::setOverride(PyxGLCapabilities::BLEND_EQUATION, PyxGLCapabilities::FORCE_NO);
  StackScene scene;
  MessageCapture capture;
  for (int composition : { int(PyxPageHandler::MAX_INTENSITY), int(PyxPageHandler::SUM_INTENSITY),
                           int(PyxCompositionBlending::MIN_INTENSITY) }) {
    scene.shape->composition = composition;
    EXPECT_TRUE(imagesNear(this->render(scene.root),
                           scene.expected({ 0, 1, 2, 3 }, PyxPageHandler::ALPHA_BLENDING),
                           tolerance(PyxPageHandler::ALPHA_BLENDING)));
  }
  EXPECT_EQ(capture.count(), 1u) << capture.dump();
  EXPECT_TRUE(capture.contains(SoDebugError::WARNING, "PyxPageHandler::render",
                               "Your OpenGL driver is not capable of showing data sets in "
                               "MAX_INTENSITY or SUM_INTENSITY composition."))
    << capture.dump();
}

namespace {

// Records the callback's arguments and answers from a script.
struct AbortScript {
  std::vector<std::pair<int, int>> calls;
  std::function<int(int)> answer;

  static int callback(int total, int thisslice, void * data) {
    AbortScript * script = static_cast<AbortScript *>(data);
    script->calls.push_back(std::make_pair(total, thisslice));
    return script->answer(thisslice);
  }
};

struct AbortCase {
  const char * name;
  std::function<int(int)> answer;
  std::vector<std::pair<int, int>> calls;
  std::vector<int> layers;
};

class PageHandlerAbort : public PageHandlerRender,
                         public ::testing::WithParamInterface<AbortCase> {};

} // namespace

TEST_P(PageHandlerAbort, CallbackSeesTheCountsAndDecidesWhatIsDrawn)
{
  const AbortCase & c = GetParam();
  StackScene scene;
  AbortScript script;
  script.answer = c.answer;
  scene.shape->abortfunc = &AbortScript::callback;
  scene.shape->abortdata = &script;
  MessageCapture capture;
  EXPECT_TRUE(imagesNear(this->render(scene.root),
                         scene.expected(c.layers, PyxPageHandler::ALPHA_BLENDING),
                         tolerance(PyxPageHandler::ALPHA_BLENDING, c.layers.size())));
  EXPECT_EQ(script.calls, c.calls);
}

INSTANTIATE_TEST_SUITE_P(
  Cases, PageHandlerAbort,
  ::testing::Values(
    AbortCase{ "ContinueDrawsAll", [](int) { return int(PyxPageHandler::CONTINUE); },
               { { 4, 1 }, { 4, 2 }, { 4, 3 }, { 4, 4 } }, { 0, 1, 2, 3 } },
    AbortCase{ "SkipEvenSliceNumbers",
               [](int n) { return int(n % 2 == 0 ? PyxPageHandler::SKIP : PyxPageHandler::CONTINUE); },
               { { 4, 1 }, { 4, 2 }, { 4, 3 }, { 4, 4 } }, { 0, 2 } },
    AbortCase{ "AbortAtTheThirdSlice",
               [](int n) { return int(n == 3 ? PyxPageHandler::ABORT : PyxPageHandler::CONTINUE); },
               { { 4, 1 }, { 4, 2 }, { 4, 3 } }, { 0, 1 } },
    AbortCase{ "AbortAtOnceDrawsNothing", [](int) { return int(PyxPageHandler::ABORT); },
               { { 4, 1 } }, {} }),
  [](const ::testing::TestParamInfo<AbortCase> & info) { return std::string(info.param.name); });

TEST_F(PageHandlerRender, AnUnknownAbortCodeSkipsTheSliceWithOneWarning)
{
  StackScene scene;
  AbortScript script;
  script.answer = [](int n) { return n == 2 ? 7 : int(PyxPageHandler::CONTINUE); };
  scene.shape->abortfunc = &AbortScript::callback;
  scene.shape->abortdata = &script;
  MessageCapture capture;
  for (int frame = 0; frame < 2; frame++) {
    EXPECT_TRUE(imagesNear(this->render(scene.root),
                           scene.expected({ 0, 2, 3 }, PyxPageHandler::ALPHA_BLENDING),
                           tolerance(PyxPageHandler::ALPHA_BLENDING, 3)));
  }
  EXPECT_EQ(capture.count(), 1u) << capture.dump();
  EXPECT_TRUE(capture.contains(SoDebugError::WARNING, "PyxPageHandler::render", "7"))
    << capture.dump();
}

TEST_F(PageHandlerRender, ATransferFunctionChangeShowsTheNewColours)
{
  StackScene scene;
  EXPECT_TRUE(imagesNear(this->render(scene.root),
                         scene.expected({ 0, 1, 2, 3 }, PyxPageHandler::ALPHA_BLENDING),
                         tolerance(PyxPageHandler::ALPHA_BLENDING)));
  // Swap red and blue of every entry.
  for (int i = 0; i < 256; i++) std::swap(scene.table[i * 4 + 0], scene.table[i * 4 + 2]);
  scene.transferfunction->colorMap.setValues(0, 1024, scene.table.data());
  EXPECT_TRUE(imagesNear(this->render(scene.root),
                         scene.expected({ 0, 1, 2, 3 }, PyxPageHandler::ALPHA_BLENDING),
                         tolerance(PyxPageHandler::ALPHA_BLENDING)));
}

// The axis choice, with PYX_LOCK_AXIS unset, or (from EnvTests.cmake)
// set to a value in or out of range, given in ORVANE_EXPECT_LOCK.
struct AxisCase {
  const char * name;
  SbVec3f view;
  int axis;
};

class PageHandlerAxis : public PageHandlerRender,
                        public ::testing::WithParamInterface<AxisCase> {};

TEST_P(PageHandlerAxis, PicksTheAxisMostNearlyAlongTheView)
{
  const AxisCase & c = GetParam();
  StackScene scene;
  this->render(scene.root);
  ASSERT_NE(scene.shape->handler, nullptr);
  const char * lock = getenv("ORVANE_EXPECT_LOCK");
  const int expected = lock ? atoi(lock) : -1;
  EXPECT_EQ(scene.shape->handler->getCurrentAxis(c.view), expected >= 0 ? expected : c.axis);
}

INSTANTIATE_TEST_SUITE_P(
  Views, PageHandlerAxis,
  ::testing::Values(AxisCase{ "MostlyX", SbVec3f(1, -1, 0.5f), 0 },
                    AxisCase{ "TieGoesToX", SbVec3f(0.5f, 0.5f, 0.5f), 0 },
                    AxisCase{ "TieOfYAndZGoesToY", SbVec3f(0, 0.7f, 0.7f), 1 },
                    AxisCase{ "NegativeZ", SbVec3f(0, 0, -1), 2 },
                    AxisCase{ "MostlyNegativeY", SbVec3f(0.2f, -3, 1), 1 }),
  [](const ::testing::TestParamInfo<AxisCase> & info) { return std::string(info.param.name); });
