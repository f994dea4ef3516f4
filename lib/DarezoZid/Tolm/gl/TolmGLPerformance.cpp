/*
  Timing of OpenGL draw callbacks inside a frame being rendered.

  The test draws into the application's colour buffer, so everything it
  could disturb is put back: the attribute stacks hold the server state,
  the client pixel-store state is pushed as well (an application's
  GL_UNPACK_ROW_LENGTH would otherwise reshape both the test textures
  and the saved pixels), pixel buffer objects are unbound while pixels
  travel through client memory, and the pixels inside the viewport are
  read before the test and drawn back afterwards with every per-fragment
  operation off, so that they land unchanged.
*/

#include "DarezoZid/Tolm/gl/TolmGLPerformance.h"

#include <cassert>
#include <cfloat>
#include <climits>
#include <cmath>
#include <new>
#include <vector>

#include <Inventor/errors/SoDebugError.h>
#include <Inventor/system/gl.h>

#include "DarezoZid/misc/PyxUtil.h"

namespace {

typedef void (APIENTRY * UseProgramFunc)(GLuint program);

// What the timer changes outside the attribute stacks, to be put back.
struct OutsideState {
  GLint packbuffer = 0;
  GLint unpackbuffer = 0;
  GLint program = 0;
  UseProgramFunc useprogram = NULL;
};

SbBool
hasPixelBufferObjects(const cc_glglue * glue)
{
  return cc_glglue_glversion_matches_at_least(glue, 2, 1, 0);
}

void
setDefaultPixelStore(void)
{
  const GLenum names[] = {
    GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS,
    GL_PACK_IMAGE_HEIGHT, GL_PACK_SKIP_IMAGES, GL_PACK_SWAP_BYTES, GL_PACK_LSB_FIRST,
    GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS,
    GL_UNPACK_IMAGE_HEIGHT, GL_UNPACK_SKIP_IMAGES, GL_UNPACK_SWAP_BYTES, GL_UNPACK_LSB_FIRST
  };
  for (GLenum name : names) glPixelStorei(name, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

void
setNeutralPixelTransfer(void)
{
  const GLenum scales[] = { GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE };
  const GLenum biases[] = { GL_RED_BIAS, GL_GREEN_BIAS, GL_BLUE_BIAS, GL_ALPHA_BIAS };
  for (GLenum name : scales) glPixelTransferf(name, 1.0f);
  for (GLenum name : biases) glPixelTransferf(name, 0.0f);
  glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
  glPixelZoom(1.0f, 1.0f);
}

// Pixels must travel through client memory, not an application's
// buffer objects; GLSL programs are not on the attribute stack.
void
leaveBuffersAndPrograms(const cc_glglue * glue, OutsideState & saved)
{
  if (hasPixelBufferObjects(glue)) {
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &saved.packbuffer);
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &saved.unpackbuffer);
    if (saved.packbuffer) cc_glglue_glBindBuffer(glue, GL_PIXEL_PACK_BUFFER, 0);
    if (saved.unpackbuffer) cc_glglue_glBindBuffer(glue, GL_PIXEL_UNPACK_BUFFER, 0);
  }
  if (cc_glglue_glversion_matches_at_least(glue, 2, 0, 0)) {
    glGetIntegerv(GL_CURRENT_PROGRAM, &saved.program);
    saved.useprogram = reinterpret_cast<UseProgramFunc>(
      cc_glglue_getprocaddress(glue, "glUseProgram"));
    if (saved.program && saved.useprogram) saved.useprogram(0);
  }
}

void
returnBuffersAndPrograms(const cc_glglue * glue, const OutsideState & saved)
{
  if (saved.program && saved.useprogram) saved.useprogram(GLuint(saved.program));
  if (saved.packbuffer) cc_glglue_glBindBuffer(glue, GL_PIXEL_PACK_BUFFER, GLuint(saved.packbuffer));
  if (saved.unpackbuffer) {
    cc_glglue_glBindBuffer(glue, GL_PIXEL_UNPACK_BUFFER, GLuint(saved.unpackbuffer));
  }
}

void
disableTexturing(const cc_glglue * glue)
{
  const int units = cc_glglue_has_multitexture(glue) ? cc_glglue_max_texture_units(glue) : 1;
  for (int unit = units - 1; unit >= 0; unit--) {
    if (units > 1) cc_glglue_glActiveTexture(glue, GLenum(GL_TEXTURE0 + unit));
    glDisable(GL_TEXTURE_1D);
    glDisable(GL_TEXTURE_2D);
    if (cc_glglue_has_3d_textures(glue)) glDisable(GL_TEXTURE_3D);
    if (cc_glglue_glversion_matches_at_least(glue, 1, 3, 0)) glDisable(GL_TEXTURE_CUBE_MAP);
  }
}

// Every per-fragment operation and stage that could change the saved
// pixels on their way back, or the test's drawing on its way in.
void
disableFragmentStages(const cc_glglue * glue)
{
  const GLenum stages[] = {
    GL_DEPTH_TEST, GL_LIGHTING, GL_CULL_FACE, GL_BLEND, GL_FOG, GL_ALPHA_TEST,
    GL_STENCIL_TEST, GL_COLOR_LOGIC_OP, GL_INDEX_LOGIC_OP, GL_DITHER
  };
  for (GLenum stage : stages) glDisable(stage);
  GLint clipplanes = 0;
  glGetIntegerv(GL_MAX_CLIP_PLANES, &clipplanes);
  for (GLint i = 0; i < clipplanes; i++) glDisable(GLenum(GL_CLIP_PLANE0 + i));
  if (cc_glglue_glversion_matches_at_least(glue, 1, 3, 0)) {
    glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    glDisable(GL_SAMPLE_ALPHA_TO_ONE);
    glDisable(GL_SAMPLE_COVERAGE);
  }
  if (cc_glglue_glversion_matches_at_least(glue, 1, 4, 0)) glDisable(GL_COLOR_SUM);
  if (cc_glglue_has_arb_fragment_program(glue)) glDisable(GL_FRAGMENT_PROGRAM_ARB);
  if (cc_glglue_has_arb_vertex_program(glue)) glDisable(GL_VERTEX_PROGRAM_ARB);
  disableTexturing(glue);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_FALSE);
}

// The standard perspective projection: 45 degrees vertical field of
// view, near 0.1, far 10.
void
loadTestProjection(float aspect)
{
  const double nearplane = 0.1, farplane = 10.0;
  const double halfangle = M_PI / 8.0;
  const double f = cos(halfangle) / sin(halfangle);
  GLdouble m[16] = { 0.0 }; // column-major
  m[0] = f / double(aspect);
  m[5] = f;
  m[10] = -(farplane + nearplane) / (farplane - nearplane);
  m[11] = -1.0;
  m[14] = -2.0 * farplane * nearplane / (farplane - nearplane);
  glLoadIdentity();
  glMultMatrixd(m);
}

void
runCallbacks(const cc_glglue * glue, unsigned int nrcallbacks,
             TolmGLRenderCB * const callbacks[], std::vector<SbList<double> > & samples,
             unsigned int maxruns, const SbTime & start, const SbTime & budget,
             void * userdata)
{
  const SbBool debug = PyxUtil::glPerformanceDebugEnabled();
  for (unsigned int run = 0; run < maxruns; run++) {
    for (unsigned int cb = 0; cb < nrcallbacks; cb++) {
      const SbTime t1 = SbTime::getTimeOfDay();
      callbacks[cb](glue, userdata);
      glFinish();
      const SbTime t2 = SbTime::getTimeOfDay();
      const double spent = (t2 - t1).getValue();
      samples[cb].append(spent);
      if (debug) {
        SoDebugError::postInfo("gl_performance_timer",
                               "run %u with cb %u done at %f (%f since last)",
                               run, cb, t2.getValue(), spent);
      }
    }
    if (SbTime::getTimeOfDay() - start > budget) break;
  }
  if (debug && nrcallbacks > 0) {
    SoDebugError::postInfo("gl_performance_timer",
                           "managed %d runs with all render callbacks",
                           samples[0].getLength());
  }
}

void
drawSavedPixels(const cc_glglue * glue, const GLint viewport[4], const uint8_t * pixels)
{
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  glScissor(viewport[0], viewport[1], viewport[2], viewport[3]);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0.0, double(viewport[2]), 0.0, double(viewport[3]), -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  disableFragmentStages(glue);
  glRasterPos2i(0, 0);
  glDrawPixels(viewport[2], viewport[3], GL_RGBA, GL_UNSIGNED_BYTE, pixels);
}

} // namespace

SbTime
gl_performance_timer(const cc_glglue * glue, unsigned int nrcallbacks,
                     TolmGLRenderCB * const callbacks[], double averages[],
                     TolmGLRenderCB * setup, TolmGLRenderCB * teardown,
                     unsigned int maxruns, const SbTime & budget, void * userdata)
{
  assert(glue && (nrcallbacks == 0 || (callbacks && averages)));
  const SbTime start = SbTime::getTimeOfDay();
  for (unsigned int cb = 0; cb < nrcallbacks; cb++) averages[cb] = 0.0;

  // The pixels the test will cover: those of the real viewport.
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  const size_t pixelbytes = size_t(viewport[2]) * size_t(viewport[3]) * 4;
  uint8_t * saved = pixelbytes ? new (std::nothrow) uint8_t[pixelbytes] : NULL;
  // Without room for them the test would leave its drawing in the frame.
  if (pixelbytes && !saved) return SbTime::getTimeOfDay() - start;

  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  setDefaultPixelStore();
  OutsideState outside;
  leaveBuffersAndPrograms(glue, outside);

  if (setup) setup(glue, userdata);

  setNeutralPixelTransfer();
  if (saved) {
    // Save what the test will overwrite: the buffer drawn into.
    GLint drawbuffer = GL_NONE;
    glGetIntegerv(GL_DRAW_BUFFER, &drawbuffer);
    if (drawbuffer != GL_NONE && drawbuffer != GL_FRONT_AND_BACK) glReadBuffer(GLenum(drawbuffer));
    glReadPixels(viewport[0], viewport[1], viewport[2], viewport[3],
                 GL_RGBA, GL_UNSIGNED_BYTE, saved);
  }

  disableFragmentStages(glue);
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  glEnable(GL_SCISSOR_TEST);
  glScissor(viewport[0], viewport[1], viewport[2], viewport[3]);

  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  loadTestProjection(viewport[3] > 0 ? float(viewport[2]) / float(viewport[3]) : 1.0f);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glTranslatef(0.0f, 0.0f, -0.5f);

  if (!PyxUtil::glTimingNoClearEnabled()) {
    glClearColor(0.0f, 0.0f, 1.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glFinish();

  std::vector<SbList<double> > samples(nrcallbacks);
  runCallbacks(glue, nrcallbacks, callbacks, samples, maxruns, start, budget, userdata);
  for (unsigned int cb = 0; cb < nrcallbacks; cb++) {
    if (samples[cb].getLength() > 0) averages[cb] = get_average_performance_time(samples[cb]);
  }

  if (teardown) teardown(glue, userdata);

  if (saved) drawSavedPixels(glue, viewport, saved);
  delete[] saved;

  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  returnBuffersAndPrograms(glue, outside);
  glPopClientAttrib();
  glPopAttrib();

  return SbTime::getTimeOfDay() - start;
}

double
get_average_performance_time(const SbList<double> & l)
{
  const int n = l.getLength();
  assert(l.getLength() > 0);
  if (n <= 0) return 0.0;
  if (n == 1) return l[0];

  unsigned int idxlowest = UINT_MAX, idxhighest = UINT_MAX;
  if (n >= 4) {
    double lowest = DBL_MAX, highest = -DBL_MAX;
    for (int i = 0; i < n; i++) {
      if (l[i] < lowest) { lowest = l[i]; idxlowest = unsigned(i); }
      if (l[i] > highest) { highest = l[i]; idxhighest = unsigned(i); }
    }
    assert(idxlowest != UINT_MAX);
    assert(idxhighest != UINT_MAX);
    if (PyxUtil::glPerformanceDebugEnabled()) {
      SoDebugError::postInfo("get_average_performance_time",
                             "worst, best, ratio w/b: %f, %f, %f",
                             highest, lowest, highest / lowest);
    }
  }

  double sum = 0.0;
  for (int i = 0; i < n; i++) {
    if (unsigned(i) == idxlowest || unsigned(i) == idxhighest) continue;
    sum += l[i];
  }
  // Divided by all samples, not the summed ones: callers compare ratios
  // of averages over lists of one length, where this cancels out.
  return sum / double(n);
}
