// The 3D-texturing decision: its rules, and the decision itself in a
// real context under each override switch. The decision is made once
// per process, so each test runs in a process of its own and CTest runs
// this program again under every switch (EnvTests.cmake).

#include <cmath>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include <Inventor/SoType.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/misc/SoState.h>
#include <Inventor/nodes/SoBaseColor.h>
#include <Inventor/nodes/SoCube.h>
#include <Inventor/nodes/SoLightModel.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoTranslation.h>
#include <Inventor/system/gl.h>

#include <DarezoZid/nodes/SoVolumeData.h>

#include "DarezoZid/misc/PyxGLCapabilities.h"
#include "DarezoZid/misc/PyxUtil.h"
#include "DarezoZid/nodes/Pyx3DTexturingDecision.h"
#include "DarezoZid/nodes/PyxRenderPathCounter.h"
#include "EnvSwitch.h"
#include "GLStateSnapshot.h"
#include "GLTestFixture.h"
#include "MessageCapture.h"
#include "StateReader.h"
#include "VolumeRenderScene.h"

using namespace orvane_test;

namespace {

// What this process's switches make of the decision. The driver lists
// are empty, so without an override the timing test decides.
Pyx3DTexturingDecision::Reason
expectedReason(void)
{
  if (switchOn("PYX_FORCE_2D_TEXTURES")) return Pyx3DTexturingDecision::FORCED_2D;
  if (switchOn("PYX_FORCE_3D_TEXTURES")) return Pyx3DTexturingDecision::FORCED_3D;
  return Pyx3DTexturingDecision::TIMING_TEST;
}

const char * const DECISION_SOURCE = "SoVolumeRenderP::use3DTexturing";

} // namespace

// ---------------------------------------------------------------------------
// The rules

struct ListCase {
  const char * name;
  const char * renderer;
  int expected;
};

void
PrintTo(const ListCase & c, std::ostream * out)
{
  *out << c.name;
}

class DriverLists : public ::testing::TestWithParam<ListCase> {};

TEST_P(DriverLists, WhiteListIsSearchedFirstForCaseSensitiveFragments)
{
  static const char * const whitelist[] = { "FastCard", "Turbo 3D", NULL };
  static const char * const blacklist[] = { "Card", "Slow", NULL };
  EXPECT_EQ(Pyx3DTexturingDecision::matchDriverLists(GetParam().renderer, whitelist, blacklist),
            GetParam().expected);
}

const ListCase list_cases[] = {
  { "WhiteFragmentAnywhere", "Acme FastCard 9000", 1 },
  { "WhiteBeatsBlackInTheSameName", "FastCard", 1 },
  { "SecondWhiteFragment", "Turbo 3D Pro", 1 },
  { "BlackFragment", "SlowCard", 0 },
  { "CaseMatters", "fastcard", -1 },
  { "NoFragment", "llvmpipe (LLVM 15.0.6, 256 bits)", -1 },
  { "EmptyName", "", -1 },
  { "NoName", NULL, -1 },
};

INSTANTIATE_TEST_SUITE_P(Names, DriverLists, ::testing::ValuesIn(list_cases),
                         [](const ::testing::TestParamInfo<ListCase> & info) {
                           return std::string(info.param.name);
                         });

TEST(DriverLists, EmptyListsMatchNothing)
{
  static const char * const empty[] = { NULL };
  EXPECT_EQ(Pyx3DTexturingDecision::matchDriverLists("anything", empty, empty), -1);
}

TEST(Rating, ThreeDTexturesUnlessTenTimesSlower)
{
  EXPECT_TRUE(Pyx3DTexturingDecision::ratingFavours3D(9.99));
  EXPECT_TRUE(Pyx3DTexturingDecision::ratingFavours3D(0.5));
  EXPECT_FALSE(Pyx3DTexturingDecision::ratingFavours3D(10.0));
  EXPECT_FALSE(Pyx3DTexturingDecision::ratingFavours3D(HUGE_VAL));
  EXPECT_FALSE(Pyx3DTexturingDecision::ratingFavours3D(std::nan("")));
}

TEST(Rating, IsThreeDTimeOverTwoDTime)
{
  EXPECT_DOUBLE_EQ(Pyx3DTexturingDecision::rating(0.003, 0.001), 3.0);
  EXPECT_DOUBLE_EQ(Pyx3DTexturingDecision::rating(0.001, 0.004), 0.25);
  // Times too short to measure: no evidence either way, no NaN.
  EXPECT_DOUBLE_EQ(Pyx3DTexturingDecision::rating(0.0, 0.0), 1.0);
  EXPECT_FALSE(Pyx3DTexturingDecision::ratingFavours3D(
                 Pyx3DTexturingDecision::rating(0.001, 0.0)));
}

// ---------------------------------------------------------------------------
// The decision in a real context

namespace {

class Decision : public GLTest {
protected:
  Decision(void) : GLTest(48, 48) {}

  // A lit-free scene with a known picture: a red square on the clear
  // colour, the decision asked between the square and a green one
  // drawn after it, as SoVolumeRender asks in the middle of a frame.
  SoSeparator * makeScene(void) {
    SoSeparator * root = new SoSeparator;
    root->addChild(makeOrthoCamera(-2, 2, -2, 2));
    SoLightModel * model = new SoLightModel;
    model->model = SoLightModel::BASE_COLOR;
    root->addChild(model);
    SoBaseColor * red = new SoBaseColor;
    red->rgb.setValue(1, 0, 0);
    root->addChild(red);
    root->addChild(new SoCube);
    root->addChild(new StateReader([this](SoAction * action, SoState * state) {
      if (!action->isOfType(SoGLRenderAction::getClassTypeId())) return;
      this->askInFrame(state);
    }));
    SoTranslation * aside = new SoTranslation;
    aside->translation.setValue(0.75f, 0.75f, 1.0f);
    root->addChild(aside);
    SoBaseColor * green = new SoBaseColor;
    green->rgb.setValue(0, 1, 0);
    root->addChild(green);
    SoCube * small = new SoCube;
    small->width = small->height = small->depth = 0.5f;
    root->addChild(small);
    return root;
  }

  void askInFrame(SoState * state) {
    const cc_glglue * glue = PyxGLCapabilities::getGlue(state);
    if (this->raisependingerror) glEnable(GLenum(0xDEAD)); // GL_INVALID_ENUM
    this->before = GLStateSnapshot::take(glue);
    this->answers.push_back(Pyx3DTexturingDecision::use3DTexturing(glue));
    this->after = GLStateSnapshot::take(glue);
    this->pendingafter = glErrors();
  }

  bool raisependingerror = false;
  std::vector<SbBool> answers;
  GLStateSnapshot before, after;
  std::vector<unsigned int> pendingafter;
};

} // namespace

TEST_F(Decision, FirstFrameDecidesAndKeepsItsPicture)
{
  EXPECT_EQ(Pyx3DTexturingDecision::getReason(), Pyx3DTexturingDecision::UNDECIDED);
  SoSeparator * root = this->makeScene();
  root->ref();

  MessageCapture capture;
  this->raisependingerror = true;
  const Image first = this->render(root, SbColor(0, 0, 1));
  ASSERT_EQ(this->answers.size(), 1u);
  EXPECT_TRUE(sameGLState(this->after, this->before));

  const Pyx3DTexturingDecision::Reason reason = Pyx3DTexturingDecision::getReason();
  EXPECT_EQ(reason, expectedReason()) << Pyx3DTexturingDecision::getReasonName(reason);
  double average2d = -1, average3d = -1, rating = -1, seconds = -1;
  const bool timed = Pyx3DTexturingDecision::getTimingResults(average2d, average3d, rating, seconds);
  EXPECT_EQ(timed, reason == Pyx3DTexturingDecision::TIMING_TEST);
  if (timed) {
    EXPECT_GT(average2d, 0.0);
    EXPECT_GT(average3d, 0.0);
    EXPECT_DOUBLE_EQ(rating, average3d / average2d);
    EXPECT_EQ(bool(this->answers[0]), rating < 10.0);
    // The timing took time; how long depends on the machine's load, so
    // nothing bounds it from above.
    EXPECT_GT(seconds, 0.0);
    // The application's error was drained with one warning; the test
    // left none of its own.
    EXPECT_TRUE(this->pendingafter.empty());
    EXPECT_EQ(capture.count(SoDebugError::WARNING), 1u) << capture.dump();
    EXPECT_TRUE(capture.contains(SoDebugError::WARNING, DECISION_SOURCE, "0x0500"))
      << capture.dump();
  }
  else {
    EXPECT_EQ(bool(this->answers[0]), reason == Pyx3DTexturingDecision::FORCED_3D);
    // An override touches no OpenGL: the application's error is still
    // there for the application.
    EXPECT_EQ(this->pendingafter.size(), 1u);
    EXPECT_EQ(capture.count(SoDebugError::WARNING), 0u) << capture.dump();
  }

  // The second frame asks again and is answered from the cache; both
  // frames show the same picture, every pixel.
  this->raisependingerror = false;
  const Image second = this->render(root, SbColor(0, 0, 1));
  ASSERT_EQ(this->answers.size(), 2u);
  EXPECT_EQ(this->answers[1], this->answers[0]);
  EXPECT_TRUE(imagesNear(first, second, 0));
  EXPECT_EQ(first.at(24, 24).r, 255); // the red square is there
  EXPECT_EQ(first.at(1, 1).b, 255);   // and the clear colour
  root->unref();
}

TEST_F(Decision, LaterCallsAnswerFromTheCacheWhateverContextIsCurrent)
{
  SoSeparator * root = this->makeScene();
  root->ref();
  this->render(root);
  ASSERT_EQ(this->answers.size(), 1u);
  const SbBool answer = this->answers[0];
  const Pyx3DTexturingDecision::Reason reason = Pyx3DTexturingDecision::getReason();

  // Another context, cleared to a known colour: asking there draws
  // nothing and changes nothing.
  orvane::HeadlessGLContext other(16, 16);
  ASSERT_TRUE(other.isValid());
  ASSERT_TRUE(other.makeCurrent());
  glClearColor(1, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  const cc_glglue * otherglue = cc_glglue_instance(int(other.getCacheContext()));
  EXPECT_EQ(Pyx3DTexturingDecision::use3DTexturing(otherglue), answer);
  for (uint8_t byte : other.readPixels()) ASSERT_TRUE(byte == 255 || byte == 0);
  EXPECT_EQ(Pyx3DTexturingDecision::getReason(), reason);

  // Without a capability object at all.
  EXPECT_EQ(Pyx3DTexturingDecision::use3DTexturing(NULL), answer);
  this->context().makeCurrent();
  root->unref();
}

TEST_F(Decision, DebugOutputTellsWhatDecided)
{
  SoSeparator * root = this->makeScene();
  root->ref();
  MessageCapture capture;
  this->render(root);
  ASSERT_EQ(this->answers.size(), 1u);
  const bool debug = switchOn("PYX_DEBUG");
  const bool timed = Pyx3DTexturingDecision::getReason() == Pyx3DTexturingDecision::TIMING_TEST;
  EXPECT_EQ(capture.contains(SoDebugError::INFO, DECISION_SOURCE,
                             "texture performance test results: average3dtime=="),
            debug && timed) << capture.dump();
  EXPECT_EQ(capture.contains(SoDebugError::INFO, DECISION_SOURCE,
                             "did not score high enough in the performance test"),
            debug && timed && !this->answers[0]) << capture.dump();
  if (!debug) EXPECT_EQ(capture.count(SoDebugError::INFO), 0u) << capture.dump();
  root->unref();
}

// ---------------------------------------------------------------------------
// Which path SoVolumeRender draws on: the decision is asked only when
// the storage hint allows 3D textures, the context offers them (through
// the capability seam) and 2D textures are not forced.

struct PathCase {
  const char * name;
  SoVolumeData::StorageHint hint;
  PyxGLCapabilities::Override texture3d;
};

void
PrintTo(const PathCase & c, std::ostream * out)
{
  *out << c.name;
}

class RenderPath : public VolumeRenderGL, public ::testing::WithParamInterface<PathCase> {
protected:
  void TearDown(void) override {
    PyxGLCapabilities::clearOverrides();
    VolumeRenderGL::TearDown();
  }
};

TEST_P(RenderPath, TheDecisionIsAskedOnlyWhereThreeDTexturesCanBeUsed)
{
  const PathCase & c = GetParam();
  PyxGLCapabilities::setOverride(PyxGLCapabilities::TEXTURE_3D, c.texture3d);
  this->data->storageHint = c.hint;
  const Pyx3DTexturingDecision::Reason before = Pyx3DTexturingDecision::getReason();
  PyxRenderPathCounter::reset();

  const Image image = this->renderScene();
  EXPECT_TRUE(this->glErrors().empty());

  const bool askable = !PyxUtil::forced2DTextures() && c.hint != SoVolumeData::TEX2D &&
    c.texture3d != PyxGLCapabilities::FORCE_NO;
  const bool threed = askable && Pyx3DTexturingDecision::use3DTexturing(NULL);
  if (!askable) EXPECT_EQ(Pyx3DTexturingDecision::getReason(), before);
  else EXPECT_NE(Pyx3DTexturingDecision::getReason(), Pyx3DTexturingDecision::UNDECIDED);
  EXPECT_EQ(PyxRenderPathCounter::get(PyxRenderPathCounter::TEXTURES_3D), threed ? 1u : 0u);
  EXPECT_EQ(PyxRenderPathCounter::get(PyxRenderPathCounter::TEXTURES_2D), threed ? 0u : 1u);
  EXPECT_EQ(PyxRenderPathCounter::get(PyxRenderPathCounter::POINTS), 0u);

  // Either path shows the volume: the front voxel column's colour is
  // not the background.
  const RGBA centre = image.at(40, 40);
  EXPECT_GT(int(centre.r) + centre.g + centre.b, 0);
}

const PathCase path_cases[] = {
  { "AutoHintWithThreeDTextures", SoVolumeData::AUTO, PyxGLCapabilities::FORCE_YES },
  { "Tex3DHintWithThreeDTextures", SoVolumeData::TEX3D, PyxGLCapabilities::FORCE_YES },
  { "Tex3DHintNativeContext", SoVolumeData::TEX3D, PyxGLCapabilities::NATIVE },
  { "Tex2DHint", SoVolumeData::TEX2D, PyxGLCapabilities::FORCE_YES },
  { "Tex3DHintWithoutThreeDTextures", SoVolumeData::TEX3D, PyxGLCapabilities::FORCE_NO },
  { "AutoHintWithoutThreeDTextures", SoVolumeData::AUTO, PyxGLCapabilities::FORCE_NO },
};

INSTANTIATE_TEST_SUITE_P(Hints, RenderPath, ::testing::ValuesIn(path_cases),
                         [](const ::testing::TestParamInfo<PathCase> & info) {
                           return std::string(info.param.name);
                         });
