// The GL performance timer: its trimmed average, its run and time
// limits, and that a timing test inside a frame leaves no trace: the
// colour buffer, the GL state and the client pixel state are as before,
// whatever state the application left behind. CTest runs this program
// again with the debug switches on (EnvTests.cmake).

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Inventor/C/glue/gl.h>
#include <Inventor/system/gl.h>

#include "DarezoZid/Tolm/gl/TolmGLPerformance.h"
#include "EnvSwitch.h"
#include "GLStateSnapshot.h"
#include "GLTestFixture.h"
#include "MessageCapture.h"

using namespace orvane_test;

namespace {

SbList<double>
samples(std::initializer_list<double> values)
{
  SbList<double> list;
  for (double v : values) list.append(v);
  return list;
}

} // namespace

// ---------------------------------------------------------------------------
// Trimmed average

struct AverageCase {
  // Also the suffix of the generated test's name, so it must be unique in the table and hold just
  // letters and digits.
  const char * name;
  std::vector<double> samples;
  // Written out as the sum of the samples that count over the number of all samples, so the rule
  // can be read from the table.
  double expected;
};

// GoogleTest finds this by argument type and prints the case's name in failure messages instead of
// its raw bytes.
void
PrintTo(const AverageCase & c, std::ostream * out)
{
  *out << c.name;
}

class TrimmedAverage : public ::testing::TestWithParam<AverageCase> {};

TEST_P(TrimmedAverage, LeavesOutTheExtremesAndDividesByAllSamples)
{
  SbList<double> list;
  for (double v : GetParam().samples) list.append(v);
  EXPECT_DOUBLE_EQ(get_average_performance_time(list), GetParam().expected);
}

// With more than three samples one lowest and one highest are left out of the sum but still count
// in the divisor: 1, 2, 3, 4, 10 gives 9 / 5 = 1.8, not 3. Equal samples lose one value in all, so
// four twos give 6 / 4 = 1.5. Of two equal lowest values one stays: 1, 1, 5, 9 gives (1 + 5) / 4 =
// 1.5. Up to three samples give the plain mean.
const AverageCase average_cases[] = {
  { "FiveRising", { 1, 2, 3, 4, 10 }, (2.0 + 3.0 + 4.0) / 5.0 },
  { "FiveFalling", { 10, 4, 3, 2, 1 }, (2.0 + 3.0 + 4.0) / 5.0 },
  { "AllEqualLeaveOutOne", { 2, 2, 2, 2 }, (2.0 + 2.0 + 2.0) / 4.0 },
  { "ThreeKeepAll", { 1, 2, 6 }, 3.0 },
  { "TwoKeepAll", { 1, 3 }, 2.0 },
  { "One", { 0.25 }, 0.25 },
  { "FirstLowestCounts", { 1, 1, 5, 9 }, (1.0 + 5.0) / 4.0 },
};

INSTANTIATE_TEST_SUITE_P(Samples, TrimmedAverage, ::testing::ValuesIn(average_cases),
                         [](const ::testing::TestParamInfo<AverageCase> & info) {
                           return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------
// The timer in a real context

namespace {

// Closure of the timer's callbacks: what they were asked to do and what
// happened.
struct Probe {
  // Zero means no sleep, so a sample then holds just the cost of the callback's own calls.
  unsigned int sleepmicroseconds = 0;
  // Indexed by the callback's place in test_callbacks.
  int calls[2] = { 0, 0 };
  int setups = 0, teardowns = 0;
  // Draw calls made out of order, counted here so that the test body can report them after the
  // timer has returned.
  int callsbeforesetup = 0, callsafterteardown = 0;
  // Pixels read by the first draw callback on its first call.
  bool sampled = false;
  uint8_t insideviewport[4] = { 0, 0, 0, 0 };
  uint8_t outsideviewport[4] = { 0, 0, 0, 0 };
  // Window coordinates of the two pixels to read; the test sets them before it starts the timer.
  GLint insidex = 0, insidey = 0, outsidex = 0, outsidey = 0;
  GLuint texture = 0;
};

Probe *
probeOf(void * userdata)
{
  return static_cast<Probe *>(userdata);
}

// Common part of both draw callbacks. The sleep happens inside the callback, so it is part of the
// time the timer measures for it.
void
countedDraw(int which, void * userdata)
{
  Probe * probe = probeOf(userdata);
  if (probe->setups == 0) probe->callsbeforesetup++;
  if (probe->teardowns > 0) probe->callsafterteardown++;
  probe->calls[which]++;
  if (probe->sleepmicroseconds) usleep(probe->sleepmicroseconds);
}

// Reads what the buffer holds when the test starts drawing, then
// covers the whole view with a textured quad.
void
drawTexturedQuad(const cc_glglue * glue, void * userdata)
{
  Probe * probe = probeOf(userdata);
  // Later calls would find what the callbacks themselves drew, so the pixels are read once, before
  // the first drawing. The reads take the pack state as it stands: with an application's pack
  // buffer still bound the bytes would go there and the probe would keep its zeros.
  if (!probe->sampled) {
    probe->sampled = true;
    glReadPixels(probe->insidex, probe->insidey, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, probe->insideviewport);
    glReadPixels(probe->outsidex, probe->outsidey, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, probe->outsideviewport);
  }
  countedDraw(0, userdata);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, probe->texture);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0); glVertex3f(-1, -1, 0);
  glTexCoord2f(1, 0); glVertex3f(1, -1, 0);
  glTexCoord2f(1, 1); glVertex3f(1, 1, 0);
  glTexCoord2f(0, 1); glVertex3f(-1, 1, 0);
  glEnd();
}

// Red fog that covers everything, and an alpha test only opaque
// fragments pass.
void
redFogAndAlphaTest(void)
{
  glEnable(GL_FOG);
  glFogi(GL_FOG_MODE, GL_LINEAR);
  glFogf(GL_FOG_START, 0.0f);
  // Linear fog weighs the fragment's colour by (end - distance) / (end - start), clamped to 0..1,
  // so from a distance of 0.001 on nothing but the fog colour is left.
  glFogf(GL_FOG_END, 0.001f);
  const GLfloat red[4] = { 1, 0, 0, 1 };
  glFogfv(GL_FOG_COLOR, red);
  glEnable(GL_ALPHA_TEST);
  // Alpha must be at least 230 of 255 to pass. The background of the trace test has alpha 255 - x
  // - y, so if it were put back through this test, pixels with x + y above 25 would be missing.
  glAlphaFunc(GL_GREATER, 0.9f);
}

// Leaves red fog and an alpha test on, as a careless draw callback
// might: the saved pixels must not go back through them.
void
drawRedTriangle(const cc_glglue * glue, void * userdata)
{
  countedDraw(1, userdata);
  // The quad callback leaves texturing on, and the green texture would change the triangle's red.
  glDisable(GL_TEXTURE_2D);
  glColor4f(1, 0, 0, 1);
  glBegin(GL_TRIANGLES);
  glVertex3f(-1, -1, 0);
  glVertex3f(1, -1, 0);
  glVertex3f(0, 1, 0);
  glEnd();
  redFogAndAlphaTest();
}

// Setup callback. It uploads from client memory and so needs an unpack state without a bound
// buffer: with one bound, the array's address would be taken as an offset into that buffer.
void
makeTexture(const cc_glglue * glue, void * userdata)
{
  Probe * probe = probeOf(userdata);
  probe->setups++;
  const uint8_t green[16] = { 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255 };
  glGenTextures(1, &probe->texture);
  glBindTexture(GL_TEXTURE_2D, probe->texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, green);
  // The default minifying filter uses mipmaps. With level 0 alone the texture would then be
  // incomplete and GL would draw as if texturing were off.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

void
deleteTexture(const cc_glglue * glue, void * userdata)
{
  Probe * probe = probeOf(userdata);
  probe->teardowns++;
  glDeleteTextures(1, &probe->texture);
}

// The order fixes the indices used elsewhere: 0 is the quad and 1 the triangle, in the probe's
// calls as in the averages.
TolmGLRenderCB * const test_callbacks[2] = { drawTexturedQuad, drawRedTriangle };

class GLTimer : public GLTest {
protected:
  void SetUp(void) override {
    GLTest::SetUp();
    // A fatal failure in the base class returns from that function alone, so it has to be checked
    // here before the context is used.
    if (HasFatalFailure()) return;
    this->glue = cc_glglue_instance(int(this->context().getCacheContext()));
    ASSERT_TRUE(this->glue != NULL);
  }

  // Runs both callbacks with the probe as their closure and returns the timer's own result. The
  // budget is in seconds, and averages needs room for one value per callback.
  SbTime runTimer(Probe & probe, unsigned int maxruns, double budget,
                  double averages[2]) {
    return gl_performance_timer(this->glue, 2, test_callbacks, averages, makeTexture,
                                deleteTexture, maxruns, SbTime(budget), &probe);
  }

  const cc_glglue * glue = NULL;
};

} // namespace

TEST_F(GLTimer, InstantCallbacksMakeEveryRun)
{
  Probe probe;
  // No measured time is negative, so a result of zero or more shows that the timer wrote the
  // value.
  double averages[2] = { -1, -1 };
  // A budget no run can reach: only the run limit stops the timer.
  this->runTimer(probe, 10, 1.0e6, averages);
  EXPECT_EQ(probe.calls[0], 10);
  EXPECT_EQ(probe.calls[1], 10);
  EXPECT_EQ(probe.setups, 1);
  EXPECT_EQ(probe.teardowns, 1);
  EXPECT_EQ(probe.callsbeforesetup, 0);
  EXPECT_EQ(probe.callsafterteardown, 0);
  EXPECT_GE(averages[0], 0.0);
  EXPECT_GE(averages[1], 0.0);
}

TEST_F(GLTimer, BudgetStopsAfterTheRunThatExceedsIt)
{
  // 0.2 s per callback: ten runs would take 4 s, so a 0.5 s budget ends
  // the test after one or two runs (a run takes at least 0.4 s). A loaded
  // machine only makes runs longer, so the bounds below are the ones no
  // scheduling can break: the sleeps are a floor under every sample, and
  // the timer stops only once it has spent its budget.
  Probe probe;
  probe.sleepmicroseconds = 200000;
  double averages[2] = { -1, -1 };
  const SbTime spent = this->runTimer(probe, 10, 0.5, averages);
  EXPECT_GE(probe.calls[0], 1);
  EXPECT_LE(probe.calls[0], 2);
  EXPECT_EQ(probe.calls[1], probe.calls[0]) << "a run draws every callback";
  EXPECT_GE(spent.getValue(), 0.5);
  // One or two samples are averaged without leaving any out, so the floor of the sleeps holds for
  // the average too. The bound is 0.01 s below the sleep to allow for clock differences.
  EXPECT_GE(averages[0], 0.19);
  EXPECT_GE(averages[1], 0.19);
}

TEST_F(GLTimer, ZeroRunsDrawNothingAndAverageZero)
{
  Probe probe;
  double averages[2] = { -1, -1 };
  this->runTimer(probe, 0, 0.5, averages);
  EXPECT_EQ(probe.calls[0] + probe.calls[1], 0);
  // With no samples the average has to be exactly 0. Dividing by the sample count would give NaN,
  // which equals nothing, and an untouched entry would still be -1.
  EXPECT_EQ(averages[0], 0.0);
  EXPECT_EQ(averages[1], 0.0);
  EXPECT_TRUE(glErrors().empty());
}

// ---------------------------------------------------------------------------
// No trace left: colour buffer, GL state, client pixel state

namespace {

// Width and height of the window the trace test draws and reads. At 64 the background's x * 4 and
// y * 4 reach 252 and still fit a byte.
const int SIZE = 64;

// A background no draw of the test could make: every pixel its own
// colour and alpha.
Image
knownBackground(void)
{
  Image image(SIZE, SIZE, RGBA{ 0, 0, 0, 0 });
  for (int y = 0; y < SIZE; y++) {
    for (int x = 0; x < SIZE; x++) {
      image.set(x, y, RGBA{ uint8_t(x * 4), uint8_t(y * 4), uint8_t((x * 7 + y * 13) & 0xff),
                            uint8_t(255 - x - y) });
    }
  }
  return image;
}

// Draws and reads pixels under the default state, whatever is set.
void
drawBackground(const Image & image)
{
  // The attribute stacks bring back the settings and the matrix mode, but not the matrices, which
  // are pushed and popped separately below.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glDisable(GL_DEPTH_TEST);
  glViewport(0, 0, SIZE, SIZE);
  glMatrixMode(GL_PROJECTION); glPushMatrix(); glLoadIdentity();
  glMatrixMode(GL_MODELVIEW); glPushMatrix(); glLoadIdentity();
  // Under identity matrices this is the window's lower left corner. It lies on the edge of the
  // clip volume and so still counts as inside; a clipped raster position would make GL drop the
  // whole image.
  glRasterPos2f(-1, -1);
  glDrawPixels(SIZE, SIZE, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
  // The matrices go back before the attributes, because glPopMatrix acts on the mode in force and
  // glPopAttrib changes that mode.
  glMatrixMode(GL_PROJECTION); glPopMatrix();
  glMatrixMode(GL_MODELVIEW); glPopMatrix();
  glPopClientAttrib();
  glPopAttrib();
}

Image
readBack(void)
{
  std::vector<uint8_t> pixels(size_t(SIZE) * SIZE * 4);
  // The pack state is saved, so reading back does not disturb the caller's client state. The read
  // starts at the window origin and ignores viewport and matrices.
  glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, SIZE, SIZE, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glPopClientAttrib();
  return Image(SIZE, SIZE, pixels);
}

// Objects an application state case leaves bound; deleted afterwards.
struct AppObjects {
  // Has to be set before a case is applied, since the fragment program case calls through it.
  const cc_glglue * glue = NULL;
  // Indexed by texture unit. A name of 0 means the case made no such object.
  GLuint textures[2] = { 0, 0 };
  // The pack buffer first, then the unpack buffer.
  GLuint buffers[2] = { 0, 0 };
  GLuint fragmentprogram = 0;
  GLuint shaderprogram = 0;
};

// The unit is also the index into the textures array, so it must be 0 or 1. The array holds 2 x 2
// x 2 texels of 4 bytes; the 2D texture needs just the first 16 bytes.
void
bindConstantTexture(AppObjects & objects, int unit, GLenum target)
{
  static const uint8_t magenta[32] = {
    255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255,
    255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255 };
  glActiveTexture(GLenum(GL_TEXTURE0 + unit));
  glGenTextures(1, &objects.textures[unit]);
  glBindTexture(target, objects.textures[unit]);
  if (target == GL_TEXTURE_3D) {
    glTexImage3D(target, 0, GL_RGBA, 2, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, magenta);
  }
  else {
    glTexImage2D(target, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, magenta);
  }
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  // Replace mode makes the texel the fragment's colour, so anything drawn with this unit left on
  // comes out magenta whatever its own colour was.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glEnable(target);
  // The active unit is state as well; unit 0 is made current again so that later texture calls do
  // not land on the other one.
  glActiveTexture(GL_TEXTURE0);
}

// Paints every fragment yellow. Binding is not enough: the program takes effect once its target is
// enabled. The length is passed without the terminating zero.
void
bindConstantFragmentProgram(AppObjects & objects)
{
  static const char text[] = "!!ARBfp1.0\nMOV result.color, {1, 1, 0, 1};\nEND\n";
  cc_glglue_glGenPrograms(objects.glue, 1, &objects.fragmentprogram);
  cc_glglue_glBindProgram(objects.glue, GL_FRAGMENT_PROGRAM_ARB, objects.fragmentprogram);
  cc_glglue_glProgramString(objects.glue, GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB,
                     GLsizei(strlen(text)), text);
  glEnable(GL_FRAGMENT_PROGRAM_ARB);
}

// Paints every fragment cyan. A failed compile or link shows up at glUseProgram, which raises a GL
// error for a program that is not linked, and the test checks for errors right after applying the
// case.
void
useConstantShader(AppObjects & objects)
{
  static const char * vertex =
    "#version 120\nvoid main() { gl_Position = ftransform(); }\n";
  static const char * fragment =
    "#version 120\nvoid main() { gl_FragColor = vec4(0.0, 1.0, 1.0, 1.0); }\n";
  GLuint vs = glCreateShader(GL_VERTEX_SHADER), fs = glCreateShader(GL_FRAGMENT_SHADER);
  glShaderSource(vs, 1, &vertex, NULL);
  glShaderSource(fs, 1, &fragment, NULL);
  glCompileShader(vs);
  glCompileShader(fs);
  objects.shaderprogram = glCreateProgram();
  glAttachShader(objects.shaderprogram, vs);
  glAttachShader(objects.shaderprogram, fs);
  glLinkProgram(objects.shaderprogram);
  // The shaders are attached, so this marks them for deletion and they go when the program is
  // deleted. The program's name is all that has to be kept.
  glDeleteShader(vs);
  glDeleteShader(fs);
  glUseProgram(objects.shaderprogram);
}

// While a pixel buffer is bound, GL takes the pointers given to pixel calls as offsets into it.
// The buffers hold 16 bytes and the whole window needs 64 * 64 * 4 = 16384, so saving or restoring
// through them raises an error instead of passing unnoticed.
void
bindPixelBuffers(AppObjects & objects)
{
  glGenBuffers(2, objects.buffers);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, objects.buffers[0]);
  glBufferData(GL_PIXEL_PACK_BUFFER, 16, NULL, GL_STREAM_READ);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, objects.buffers[1]);
  glBufferData(GL_PIXEL_UNPACK_BUFFER, 16, NULL, GL_STREAM_DRAW);
}

// Every value differs from GL's default. Rows of 100 pixels are 400 bytes long and the first pixel
// sits at 3 * 400 + 5 * 4 = 1220, so a window read with this state would end at byte 26676 of a
// 16384 byte buffer.
void
oddPixelStore(void)
{
  glPixelStorei(GL_PACK_ROW_LENGTH, 100);
  glPixelStorei(GL_PACK_SKIP_ROWS, 3);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 5);
  glPixelStorei(GL_PACK_ALIGNMENT, 8);
  glPixelStorei(GL_PACK_SWAP_BYTES, GL_TRUE);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 100);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 3);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 5);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
  glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_TRUE);
}

// Scale and bias apply to reading as well as drawing, so pixels saved and put back through them
// change twice: red 252 would become 126 and then 63, and alpha would be lost. The zoom doubles
// the width and draws the rows downwards.
void
oddPixelTransfer(void)
{
  glPixelTransferf(GL_RED_SCALE, 0.5f);
  glPixelTransferf(GL_GREEN_BIAS, 0.25f);
  glPixelTransferf(GL_ALPHA_SCALE, 0.0f);
  glPixelZoom(2.0f, -1.0f);
}

// Pixels put back with this still on would be rejected by the GL_NEVER tests, or else be combined
// with what the buffer holds instead of replacing it.
void
oddFragmentOperations(void)
{
  redFogAndAlphaTest();
  glEnable(GL_STENCIL_TEST);
  glStencilFunc(GL_NEVER, 0, 0);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_NEVER);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  glEnable(GL_COLOR_LOGIC_OP);
  glLogicOp(GL_XOR);
}

void
oddViewport(void)
{
  // The application's viewport is not at the window origin and its
  // scissor box is smaller.
  glViewport(8, 4, 40, 48);
  glEnable(GL_SCISSOR_TEST);
  // The box covers x and y from 10 to 14, so it misses the pixel probed at (9, 5). A clear still
  // held to this box would leave the background there and fail the check for blue.
  glScissor(10, 10, 5, 5);
}

void
clipEverything(void)
{
  // Keeps points with z - 1000 >= 0 in eye space. Raster positions are clipped by the plane too,
  // so an image drawn with it still on would be dropped as a whole.
  const GLdouble behind[4] = { 0, 0, 1, -1000 };
  glClipPlane(GL_CLIP_PLANE0, behind);
  glEnable(GL_CLIP_PLANE0);
}

void
oddMatrices(void)
{
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-3, 5, -2, 7, -9, 9);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glRotatef(30, 1, 2, 3);
  // The mode stays on the texture matrix, so code that loads or pushes a matrix without choosing a
  // mode first would change the wrong one.
  glMatrixMode(GL_TEXTURE);
}

void
applyEverything(AppObjects & objects)
{
  oddPixelStore();
  oddPixelTransfer();
  oddFragmentOperations();
  oddViewport();
  clipEverything();
  bindConstantTexture(objects, 0, GL_TEXTURE_2D);
  bindConstantTexture(objects, 1, GL_TEXTURE_3D);
  bindConstantFragmentProgram(objects);
  // Follows the textures, since with an unpack buffer bound their texel pointer would be taken as
  // an offset.
  bindPixelBuffers(objects);
  oddMatrices();
}

struct StateCase {
  const char * name;
  // Takes plain functions and lambdas alike. The case records in its argument whatever has to be
  // deleted afterwards.
  std::function<void(AppObjects &)> apply;
};

// One group of state per case, so a failure names the state that leaked, and last a combination.
// The combination leaves out the GLSL program, which would take the place of the ARB fragment
// program.
const StateCase state_cases[] = {
  { "DefaultState", [](AppObjects &) {} },
  { "PixelStore", [](AppObjects &) { oddPixelStore(); } },
  { "PixelTransferAndZoom", [](AppObjects &) { oddPixelTransfer(); } },
  { "PixelBuffersBound", bindPixelBuffers },
  { "FogAlphaStencilDepthBlendLogicOp", [](AppObjects &) { oddFragmentOperations(); } },
  { "ViewportOffTheOriginAndSmallScissor", [](AppObjects &) { oddViewport(); } },
  { "ClipPlaneRemovingEverything", [](AppObjects &) { clipEverything(); } },
  { "Texture2DOnUnit0", [](AppObjects & o) { bindConstantTexture(o, 0, GL_TEXTURE_2D); } },
  { "Texture3DOnUnit1", [](AppObjects & o) { bindConstantTexture(o, 1, GL_TEXTURE_3D); } },
  { "ARBFragmentProgram", bindConstantFragmentProgram },
  { "GLSLProgram", useConstantShader },
  { "MatricesAndTextureMatrixMode", [](AppObjects &) { oddMatrices(); } },
  { "Everything", applyEverything },
};

void
PrintTo(const StateCase & c, std::ostream * out)
{
  *out << c.name;
}

// The parameter comes in through the interface class, because TestWithParam is itself a Test and
// would give the fixture a second Test base.
class TimerLeavesNoTrace : public GLTimer,
                           public ::testing::WithParamInterface<StateCase> {};

} // namespace

TEST_P(TimerLeavesNoTrace, ColourBufferGLStateAndClientPixelState)
{
  const Image background = knownBackground();
  drawBackground(background);
  ASSERT_TRUE(glErrors().empty());

  // Saved before the case is applied, so that the pops after the timer undo the application's
  // state and the final read-back runs without it.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  AppObjects objects;
  objects.glue = this->glue;
  GetParam().apply(objects);
  // Errors of the case itself end the test here, so those found after the timer are the timer's.
  ASSERT_TRUE(glErrors().empty());

  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  Probe probe;
  // One pixel in from the viewport's lower left corner, (9, 5) for the offset viewport. The other
  // probe is the window's last pixel, (63, 63), which lies beyond that viewport's edges at 48 and
  // 52.
  probe.insidex = viewport[0] + 1;
  probe.insidey = viewport[1] + 1;
  probe.outsidex = SIZE - 1;
  probe.outsidey = SIZE - 1;
  const bool viewportcoverswindow = viewport[2] == SIZE && viewport[3] == SIZE;

  // The snapshots enclose the timer alone and are compared while the application's state is still
  // set, so putting back defaults would not be enough.
  const GLStateSnapshot before = GLStateSnapshot::take(this->glue);
  double averages[2];
  this->runTimer(probe, 3, 0.5, averages);
  const GLStateSnapshot after = GLStateSnapshot::take(this->glue);
  EXPECT_TRUE(sameGLState(after, before));
  EXPECT_TRUE(glErrors().empty());

  glPopClientAttrib();
  glPopAttrib();
  // The attribute stacks do not hold the GLSL program in use. The pixel buffers are unbound as
  // well, since readBack needs its pointer taken as client memory.
  glUseProgram(0);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  // GL ignores names of 0 here, so cases that made no textures or buffers need no check.
  glDeleteTextures(2, objects.textures);
  glDeleteBuffers(2, objects.buffers);
  if (objects.fragmentprogram) cc_glglue_glDeletePrograms(this->glue, 1, &objects.fragmentprogram);
  if (objects.shaderprogram) glDeleteProgram(objects.shaderprogram);

  // Every pixel, inside the viewport and out, is what it was.
  EXPECT_TRUE(imagesNear(readBack(), background, 0));
  // Alpha is also compared by itself, exactly, and the test stops at the first difference instead
  // of reporting up to 4096 pixels.
  const Image restored = readBack();
  for (int y = 0; y < SIZE; y++) {
    for (int x = 0; x < SIZE; x++) {
      ASSERT_EQ(restored.at(x, y).a, background.at(x, y).a) << "alpha at " << x << ", " << y;
    }
  }

  // While the test drew, the viewport was cleared to blue unless the
  // switch says not to; the clear stayed inside the viewport.
  ASSERT_TRUE(probe.sampled);
  const RGBA inside = background.at(probe.insidex, probe.insidey);
  // With the switch on, the probe has to find the background's own blue, 20 at (1, 1) or 128 at
  // (9, 5), which cannot be mistaken for the 255 of the clear.
  if (switchOn("TOLM_DEBUG_GL_TIMING_RENDERING")) {
    EXPECT_EQ(probe.insideviewport[2], inside.b);
  }
  else {
    EXPECT_EQ(probe.insideviewport[0], 0);
    EXPECT_EQ(probe.insideviewport[1], 0);
    EXPECT_EQ(probe.insideviewport[2], 255);
  }
  // When the viewport fills the window the last pixel is inside it and was cleared too, so there
  // is nothing to compare.
  if (!viewportcoverswindow) {
    const RGBA outside = background.at(probe.outsidex, probe.outsidey);
    EXPECT_EQ(probe.outsideviewport[0], outside.r);
    EXPECT_EQ(probe.outsideviewport[2], outside.b);
  }
}

INSTANTIATE_TEST_SUITE_P(ApplicationState, TimerLeavesNoTrace, ::testing::ValuesIn(state_cases),
                         [](const ::testing::TestParamInfo<StateCase> & info) {
                           return std::string(info.param.name);
                         });

// Each message is compared with the switch's value, so the test checks that it appears with the
// switch on and is absent with it off. Runs are numbered from 0, which makes run 3 the last of
// four.
TEST_F(GLTimer, DebugSwitchReportsRunsAndExtremes)
{
  MessageCapture capture;
  Probe probe;
  double averages[2];
  this->runTimer(probe, 4, 0.5, averages);
  const bool debug = switchOn("TOLM_DEBUG_GL_PERFORMANCE");
  EXPECT_EQ(capture.contains(SoDebugError::INFO, "gl_performance_timer", "run 3 with cb 1 done at"),
            debug) << capture.dump();
  EXPECT_EQ(capture.contains(SoDebugError::INFO, "gl_performance_timer",
                             "managed 4 runs with all render callbacks"), debug) << capture.dump();
  EXPECT_EQ(capture.contains(SoDebugError::INFO, "get_average_performance_time",
                             "worst, best, ratio w/b: "), debug) << capture.dump();
  // Two callbacks in four runs give 8 messages, the summary adds 1 and the average of each
  // callback 1 more, 11 in all.
  EXPECT_EQ(capture.count(), debug ? size_t(2 * 4 + 1 + 2) : size_t(0)) << capture.dump();
}
