/*
  The 3D-texturing decision of SoVolumeRender.

  The timing test draws the same five small textured triangles once
  with a pair of 16x16 2D textures and once with a pair of 16x16x16 3D
  textures, ten runs or half a second at most, and 3D textures are used
  unless they draw at least ten times slower. The textures are small so
  that the test costs the same whatever volume is shown.
*/

#include "DarezoZid/nodes/Pyx3DTexturingDecision.h"

#include <cassert>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include <Inventor/SbString.h>
#include <Inventor/errors/SoDebugError.h>
#include <Inventor/system/gl.h>

#include <DarezoZid/nodes/SoVolumeData.h>

#include "DarezoZid/Tolm/gl/TolmGLPerformance.h"
#include "DarezoZid/misc/PyxGLCapabilities.h"
#include "DarezoZid/misc/PyxGLErrors.h"
#include "DarezoZid/misc/PyxUtil.h"

namespace {

// Chooses between 2D and 3D textures for volume rendering and remembers the choice for the rest of
// the process. drawsWith3DTextures() first applies the conditions that can differ from call to
// call, then asks use3DTexturing(), which on its first call runs decide(): environment switches,
// then driver lists, then the timing test. The test passes its textures through a userdata pointer
// to callbacks that create, draw and delete them. Verdict, reason and timings live in file-level
// variables, so the first context asked about settles the answer for later ones.
const char * const DECISION_SOURCE = "SoVolumeRenderP::use3DTexturing";

// Fragments of GL_RENDERER strings. None are known yet: every driver
// is rated by the timing test.
const char * const accelerating_renderers[] = { NULL };
// Both lists end with NULL, which is what stops the loops in matchDriverLists(); new fragments go
// before it.
const char * const non_accelerating_renderers[] = { NULL };

const double RATING_LIMIT = 10.0;
const unsigned int TEST_MAX_RUNS = 10;
const double TEST_BUDGET_SECONDS = 0.5;
const int TEST_TEXTURE_SIZE = 16;

// -1 undecided, 0 2D textures, 1 3D textures.
int decision = -1;
// Written only by use3DTexturing(), together with decision, so it stays UNDECIDED while
// drawsWith3DTextures() returns on one of its earlier checks.
Pyx3DTexturingDecision::Reason decision_reason = Pyx3DTexturingDecision::UNDECIDED;

// ran tells measured values from the initial zeros; it becomes TRUE only after a test that raised
// no OpenGL errors.
struct TimingResults {
  SbBool ran = FALSE;
  double average2d = 0.0, average3d = 0.0, rating = 0.0, seconds = 0.0;
};
TimingResults timing_results;

// Two flags, so that a warning about errors pending before the test does not silence the one about
// errors raised by the test itself.
SbBool warned_pending_errors = FALSE;
SbBool warned_test_errors = FALSE;

const char *
rendererName(void)
{
  // Looked up once and copied into a static string, so the returned pointer stays valid until the
  // process ends. glGetString() can return NULL, for instance without a current context, and
  // SbString needs a real string.
  static const SbString name = [] {
    const GLubyte * text = glGetString(GL_RENDERER);
    return SbString(text ? reinterpret_cast<const char *>(text) : "");
  }();
  return name.getString();
}

// The textures of one timing test: a pair per target, drawn in turns.
struct TestTextures {
  GLuint texture2d[2] = { 0, 0 };
  GLuint texture3d[2] = { 0, 0 };
};

// Texel noise from a generator of our own, so that the test leaves the
// application's rand() sequence alone.
void
fillNoise(uint8_t * bytes, size_t count)
{
  // The xorshift state must start nonzero: from zero the three steps would yield zero for ever.
  // The fixed seed gives the same texels in every test.
  uint32_t x = 0x2545F491u;
  for (size_t i = 0; i < count; i++) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    bytes[i] = uint8_t(x & 0xff);
  }
}

void
setNearestClamped(GLenum target)
{
  glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP);
  if (target == GL_TEXTURE_3D) glTexParameteri(target, GL_TEXTURE_WRAP_R, GL_CLAMP);
  // The default minification filter uses mipmaps, and only level 0 is uploaded. Without a plain
  // filter the textures would be incomplete and the test would not draw with them.
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

void
createTestTextures(const cc_glglue * glue, void * userdata)
{
  TestTextures * textures = static_cast<TestTextures *>(userdata);
  const int s = TEST_TEXTURE_SIZE;
  // Sized for the 3D case, 16 * 16 * 16 texels of 4 bytes, or 16384 bytes. The 2D uploads read
  // just the first 1024 of them.
  uint8_t texels[TEST_TEXTURE_SIZE * TEST_TEXTURE_SIZE * TEST_TEXTURE_SIZE * 4];
  fillNoise(texels, sizeof(texels));

  glGenTextures(2, textures->texture3d);
  glEnable(GL_TEXTURE_3D);
  for (GLuint name : textures->texture3d) {
    glBindTexture(GL_TEXTURE_3D, name);
    setNearestClamped(GL_TEXTURE_3D);
    cc_glglue_glTexImage3D(glue, GL_TEXTURE_3D, 0, GL_RGBA, s, s, s, 0,
                           GL_RGBA, GL_UNSIGNED_BYTE, texels);
  }

  glGenTextures(2, textures->texture2d);
  glEnable(GL_TEXTURE_2D);
  for (GLuint name : textures->texture2d) {
    glBindTexture(GL_TEXTURE_2D, name);
    setNearestClamped(GL_TEXTURE_2D);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, s, s, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  }
}

void
deleteTestTextures(const cc_glglue * glue, void * userdata)
{
  // Must get the same TestTextures that createTestTextures() filled. glDeleteTextures() ignores
  // the name 0, which the arrays hold until names are generated.
  TestTextures * textures = static_cast<TestTextures *>(userdata);
  glDeleteTextures(2, textures->texture3d);
  glDeleteTextures(2, textures->texture2d);
}

// Five small triangles, the two textures of the target in turns. Both
// targets get the same three-component coordinates.
void
drawTestTriangles(GLenum target, const GLuint names[2])
{
  // With both targets enabled, fixed-function OpenGL lets the 3D texture win over the 2D one.
  // createTestTextures() leaves both on, so without this the 2D run would sample 3D textures.
  glDisable(target == GL_TEXTURE_2D ? GL_TEXTURE_3D : GL_TEXTURE_2D);
  glEnable(target);
  for (int i = 0; i < 5; i++) {
    // The names alternate 0, 1, 0, 1, 0, so every triangle after the first needs a texture switch
    // and the timing includes its cost.
    glBindTexture(target, names[i % 2]);
    glBegin(GL_TRIANGLES);
    glTexCoord3f(0.0f, 0.0f, 0.0f);
    glVertex3f(-0.2f, -0.2f, 0.0f);
    glTexCoord3f(1.0f, 0.0f, 0.0f);
    glVertex3f(0.2f, -0.2f, 0.0f);
    glTexCoord3f(0.0f, 1.0f, 1.0f);
    glVertex3f(0.2f, 0.2f, 0.0f);
    glEnd();
  }
}

void
draw2DTest(const cc_glglue * glue, void * userdata)
{
  drawTestTriangles(GL_TEXTURE_2D, static_cast<TestTextures *>(userdata)->texture2d);
}

void
draw3DTest(const cc_glglue * glue, void * userdata)
{
  drawTestTriangles(GL_TEXTURE_3D, static_cast<TestTextures *>(userdata)->texture3d);
}

// Declared apart from its definition because GCC does not accept the format attribute on a
// function definition.
void
postDebugInfo(const char * format, ...)
#ifdef __GNUC__
  __attribute__((format(printf, 1, 2)))
#endif
  ;

void
postDebugInfo(const char * format, ...)
{
  if (!PyxUtil::debugOutputEnabled()) return;
  va_list args;
  va_start(args, format);
  SbString text;
  text.vsprintf(format, args);
  va_end(args);
  // The finished text goes through "%s", so that a percent sign in it, perhaps from the renderer
  // name, is not read as a format again.
  SoDebugError::postInfo(DECISION_SOURCE, "%s", text.getString());
}

} // namespace

SbBool
Pyx3DTexturingDecision::use3DTexturing(const cc_glglue * glue)
{
  if (decision < 0) {
    // decide() must come before the rating is read, since the timing test fills it in. The result
    // is cached whatever the reason, so a failed test is not repeated, and changing
    // PYX_FORCE_3D_TEXTURES afterwards has no effect here.
    decision_reason = Pyx3DTexturingDecision::decide(glue);
    decision = (decision_reason == FORCED_3D || decision_reason == WHITELISTED ||
                (decision_reason == TIMING_TEST &&
                 Pyx3DTexturingDecision::ratingFavours3D(timing_results.rating))) ? 1 : 0;
  }
  return decision == 1;
}

SbBool
Pyx3DTexturingDecision::storageHintAllows3D(int storagehint)
{
  // Any other hint means 2D textures. VOLUMEPRO is handled as a request for 3D textures.
  return storagehint == SoVolumeData::AUTO || storagehint == SoVolumeData::TEX3D ||
    storagehint == SoVolumeData::VOLUMEPRO;
}

SbBool
Pyx3DTexturingDecision::drawsWith3DTextures(const cc_glglue * glue, int storagehint)
{
  if (PyxUtil::forced2DTextures()) return FALSE;
  if (!Pyx3DTexturingDecision::storageHintAllows3D(storagehint)) return FALSE;
  // Checked for the given context before the cached verdict, which may stem from another one. It
  // also keeps the timing test from running in a context without 3D textures.
  if (!PyxGLCapabilities::has(glue, PyxGLCapabilities::TEXTURE_3D)) return FALSE;
  return Pyx3DTexturingDecision::use3DTexturing(glue);
}

Pyx3DTexturingDecision::Reason
Pyx3DTexturingDecision::decide(const cc_glglue * glue)
{
  // The node never asks under PYX_FORCE_2D_TEXTURES; other callers may.
  if (PyxUtil::forced2DTextures()) return FORCED_2D;
  // Comes after the 2D switch, so 2D wins when both are set. Either switch skips the driver lists
  // and the test.
  if (PyxUtil::forced3DTextures()) return FORCED_3D;

  const SbBool checklists = !PyxUtil::no3DAccelerationChecklists();
  const char * renderer = rendererName();
  if (checklists) {
    const int match = Pyx3DTexturingDecision::matchDriverLists(
      renderer, accelerating_renderers, non_accelerating_renderers);
    if (match == 1) {
      postDebugInfo("Your OpenGL driver and graphics card combination ('%s') was "
                    "found in a whitelist of drivers/cards able to accelerate 3D "
                    "textures in hardware. (If you wish to force 2D texturing "
                    "instead, set the envvar PYX_FORCE_2D_TEXTURES=1).", renderer);
      return WHITELISTED;
    }
    if (match == 0) {
      postDebugInfo("Your OpenGL driver has 3D texture abilities, but your graphics "
                    "card ('%s') was found in a blacklist of cards not able to "
                    "accelerate 3D textures in hardware. Falling back on 2D textures "
                    "instead. (If you wish to force 3D texturing, set the envvar "
                    "PYX_FORCE_3D_TEXTURES=1).", renderer);
      return BLACKLISTED;
    }
  }
  return Pyx3DTexturingDecision::runTimingTest(glue);
}

Pyx3DTexturingDecision::Reason
Pyx3DTexturingDecision::runTimingTest(const cc_glglue * glue)
{
  assert(glue && "the timing test needs the context's capability object");
  // With asserts compiled out, a NULL glue ends up here, and use3DTexturing() turns the failure
  // into 2D textures.
  if (!glue) return TIMING_FAILED;

  // Errors left by the application or Coin are not the test's.
  PyxGLErrors::drain(DECISION_SOURCE, warned_pending_errors);

  TestTextures textures;
  // The order fixes the meaning of averages: index 0 is 2D, index 1 is 3D.
  TolmGLRenderCB * const callbacks[2] = { draw2DTest, draw3DTest };
  double averages[2] = { 0.0, 0.0 };
  const SbTime spent =
    gl_performance_timer(glue, 2, callbacks, averages, createTestTextures, deleteTestTextures,
                         TEST_MAX_RUNS, SbTime(TEST_BUDGET_SECONDS), &textures);

  SbString errors;
  // An error may mean that some drawing was skipped, which would make the times meaningless. They
  // are dropped and timing_results stays untouched.
  if (PyxGLErrors::collect(errors) > 0) {
    PyxUtil::postWarningOnce(warned_test_errors, DECISION_SOURCE,
                             "The 3D texture performance test raised OpenGL "
                             "errors (%s). 2D texturing will be used. (If you "
                             "wish to force 3D texturing, set the envvar "
                             "PYX_FORCE_3D_TEXTURES=1)", errors.getString());
    return TIMING_FAILED;
  }

  timing_results.ran = TRUE;
  timing_results.average2d = averages[0];
  timing_results.average3d = averages[1];
  timing_results.rating = Pyx3DTexturingDecision::rating(averages[1], averages[0]);
  timing_results.seconds = spent.getValue();
  postDebugInfo("texture performance test results: average3dtime==%f, "
                "average2dtime==%f --> rating(3D/2D)==%f   (spent %f seconds "
                "in testing)", timing_results.average3d, timing_results.average2d,
                timing_results.rating, timing_results.seconds);
  if (!Pyx3DTexturingDecision::ratingFavours3D(timing_results.rating)) {
    postDebugInfo("Your GFX card did not score high enough in the performance test "
                  "for 3D textures compared to 2D textures. 2D texturing will be "
                  "used. (If you wish to force 3D texturing, set the envvar "
                  "PYX_FORCE_3D_TEXTURES=1)");
  }
  // Returned for a poor rating too: the reason says how the choice was made, and use3DTexturing()
  // applies the limit to the rating.
  return TIMING_TEST;
}

Pyx3DTexturingDecision::Reason
Pyx3DTexturingDecision::getReason(void)
{
  return decision_reason;
}

SbBool
Pyx3DTexturingDecision::getTimingResults(double & average2d, double & average3d,
                                         double & rating, double & seconds)
{
  // On FALSE the caller's variables are left unwritten. That is the case before a test, after a
  // failed one, and when a switch or a driver list decided.
  if (!timing_results.ran) return FALSE;
  average2d = timing_results.average2d;
  average3d = timing_results.average3d;
  rating = timing_results.rating;
  seconds = timing_results.seconds;
  return TRUE;
}

const char *
Pyx3DTexturingDecision::getReasonName(Reason reason)
{
  switch (reason) {
  case UNDECIDED: return "undecided";
  case FORCED_2D: return "forced 2D (PYX_FORCE_2D_TEXTURES)";
  case FORCED_3D: return "forced 3D (PYX_FORCE_3D_TEXTURES)";
  case WHITELISTED: return "driver white list";
  case BLACKLISTED: return "driver black list";
  case TIMING_TEST: return "timing test";
  case TIMING_FAILED: return "timing test failed";
  }
  return "unknown";
}

int
Pyx3DTexturingDecision::matchDriverLists(const char * renderer,
                                         const char * const whitelist[],
                                         const char * const blacklist[])
{
  if (!renderer) return -1;
  // Matches are case-sensitive substrings. The white list goes first, so a renderer found in both
  // lists gives 1; -1 means that neither list knows it.
  for (int i = 0; whitelist[i]; i++) {
    if (strstr(renderer, whitelist[i])) return 1;
  }
  for (int i = 0; blacklist[i]; i++) {
    if (strstr(renderer, blacklist[i])) return 0;
  }
  return -1;
}

double
Pyx3DTexturingDecision::rating(double average3d, double average2d)
{
  // Averages of 20 for 3D and 2 for 2D give 10, which just fails the limit; 16 and 2 give 8, which
  // passes.
  if (average2d > 0.0) return average3d / average2d;
  // A 2D time too short to measure must not be a divisor. If 3D took measurable time it rates as
  // infinitely slower and 2D is used; if neither did, they count as equal and 3D is used.
  return average3d > 0.0 ? HUGE_VAL : 1.0;
}

SbBool
Pyx3DTexturingDecision::ratingFavours3D(double rating)
{
  // NaN is not below the limit either.
  return rating < RATING_LIMIT;
}
