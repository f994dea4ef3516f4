/*
 * Reads OpenGL state into a flat list of named doubles, one entry per component, and compares two
 * such lists by position. take adds its entries in the same order on each call, even where the
 * context has no fragment programs, so that position i means the same value in both snapshots.
 * Reading switches the active texture unit for a while and then puts it back, so that a snapshot
 * does not disturb the state it measures.
 */
#include "GLStateSnapshot.h"

#include <sstream>

#include <Inventor/system/gl.h>

namespace orvane_test {

void
GLStateSnapshot::add(const std::string & name, double value)
{
  this->values.emplace_back(name, value);
}

void
GLStateSnapshot::ints(const std::string & name, unsigned int pname, int count)
{
  // glGetIntegerv writes as many values as pname has, whatever count says, so the buffer has room
  // for 16, the size of a matrix; count must not exceed that. A pname the context rejects writes
  // nothing and is recorded as zeros.
  GLint v[16] = { 0 };
  glGetIntegerv(GLenum(pname), v);
  for (int i = 0; i < count; i++) this->add(name + "[" + std::to_string(i) + "]", v[i]);
}

void
GLStateSnapshot::floats(const std::string & name, unsigned int pname, int count)
{
  GLfloat v[16] = { 0 };
  glGetFloatv(GLenum(pname), v);
  for (int i = 0; i < count; i++) this->add(name + "[" + std::to_string(i) + "]", v[i]);
}

void
GLStateSnapshot::enabled(const std::string & name, unsigned int cap)
{
  this->add(name, glIsEnabled(GLenum(cap)));
}

// The # operator takes the argument as spelled, before expansion, so entries get names such as
// GL_VIEWPORT[0] and not the enum's number. The macros expect a snapshot called s in scope.
#define SNAP_ENABLED(cap) s.enabled(#cap, cap)
#define SNAP_INTS(pname, n) s.ints(#pname, pname, n)
#define SNAP_FLOATS(pname, n) s.floats(#pname, pname, n)

GLStateSnapshot
GLStateSnapshot::take(const cc_glglue * glue)
{
  GLStateSnapshot s;
  SNAP_ENABLED(GL_DEPTH_TEST); SNAP_ENABLED(GL_LIGHTING); SNAP_ENABLED(GL_CULL_FACE);
  SNAP_ENABLED(GL_BLEND); SNAP_ENABLED(GL_FOG); SNAP_ENABLED(GL_ALPHA_TEST);
  SNAP_ENABLED(GL_STENCIL_TEST); SNAP_ENABLED(GL_SCISSOR_TEST);
  SNAP_ENABLED(GL_COLOR_LOGIC_OP); SNAP_ENABLED(GL_DITHER); SNAP_ENABLED(GL_CLIP_PLANE0);
  SNAP_ENABLED(GL_FRAGMENT_PROGRAM_ARB);

  // Saved before the loop switches units, since texture enables and bindings belong to the active
  // unit; read after the loop, it would be unit 1 whatever the renderer had left.
  GLint active = GL_TEXTURE0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  s.add("GL_ACTIVE_TEXTURE", active);
  for (int unit = 0; unit < 2; unit++) {
    cc_glglue_glActiveTexture(glue, GLenum(GL_TEXTURE0 + unit));
    const std::string u = "unit" + std::to_string(unit) + " ";
    s.enabled(u + "GL_TEXTURE_2D", GL_TEXTURE_2D);
    s.enabled(u + "GL_TEXTURE_3D", GL_TEXTURE_3D);
    s.ints(u + "GL_TEXTURE_BINDING_2D", GL_TEXTURE_BINDING_2D, 1);
    s.ints(u + "GL_TEXTURE_BINDING_3D", GL_TEXTURE_BINDING_3D, 1);
  }
  cc_glglue_glActiveTexture(glue, GLenum(active));

  SNAP_INTS(GL_VIEWPORT, 4); SNAP_INTS(GL_SCISSOR_BOX, 4); SNAP_INTS(GL_MATRIX_MODE, 1);
  SNAP_INTS(GL_MODELVIEW_STACK_DEPTH, 1); SNAP_INTS(GL_PROJECTION_STACK_DEPTH, 1);
  SNAP_FLOATS(GL_MODELVIEW_MATRIX, 16); SNAP_FLOATS(GL_PROJECTION_MATRIX, 16);
  SNAP_INTS(GL_CURRENT_PROGRAM, 1);
  SNAP_INTS(GL_PIXEL_PACK_BUFFER_BINDING, 1); SNAP_INTS(GL_PIXEL_UNPACK_BUFFER_BINDING, 1);
  SNAP_INTS(GL_READ_BUFFER, 1); SNAP_INTS(GL_DRAW_BUFFER, 1);
  SNAP_INTS(GL_DEPTH_WRITEMASK, 1); SNAP_INTS(GL_COLOR_WRITEMASK, 4);
  SNAP_INTS(GL_BLEND_SRC, 1); SNAP_INTS(GL_BLEND_DST, 1); SNAP_INTS(GL_LOGIC_OP_MODE, 1);
  SNAP_INTS(GL_ALPHA_TEST_FUNC, 1); SNAP_FLOATS(GL_ALPHA_TEST_REF, 1);
  SNAP_INTS(GL_DEPTH_FUNC, 1); SNAP_INTS(GL_STENCIL_FUNC, 1);
  SNAP_FLOATS(GL_FOG_COLOR, 4); SNAP_INTS(GL_FOG_MODE, 1);
  SNAP_FLOATS(GL_COLOR_CLEAR_VALUE, 4); SNAP_FLOATS(GL_CURRENT_COLOR, 4);
  SNAP_FLOATS(GL_CURRENT_RASTER_POSITION, 4);
  SNAP_FLOATS(GL_RED_SCALE, 1); SNAP_FLOATS(GL_GREEN_BIAS, 1); SNAP_FLOATS(GL_ALPHA_SCALE, 1);
  SNAP_FLOATS(GL_ZOOM_X, 1); SNAP_FLOATS(GL_ZOOM_Y, 1);

  SNAP_INTS(GL_PACK_ROW_LENGTH, 1); SNAP_INTS(GL_PACK_SKIP_ROWS, 1);
  SNAP_INTS(GL_PACK_SKIP_PIXELS, 1); SNAP_INTS(GL_PACK_ALIGNMENT, 1);
  SNAP_INTS(GL_PACK_SWAP_BYTES, 1); SNAP_INTS(GL_PACK_IMAGE_HEIGHT, 1);
  SNAP_INTS(GL_PACK_SKIP_IMAGES, 1);
  SNAP_INTS(GL_UNPACK_ROW_LENGTH, 1); SNAP_INTS(GL_UNPACK_SKIP_ROWS, 1);
  SNAP_INTS(GL_UNPACK_SKIP_PIXELS, 1); SNAP_INTS(GL_UNPACK_ALIGNMENT, 1);
  SNAP_INTS(GL_UNPACK_SWAP_BYTES, 1); SNAP_INTS(GL_UNPACK_IMAGE_HEIGHT, 1);
  SNAP_INTS(GL_UNPACK_SKIP_IMAGES, 1);

  // Stays 0 where the extension is absent: the query is skipped there, but the entry is still
  // added.
  GLint program = 0;
  if (cc_glglue_has_arb_fragment_program(glue)) {
    cc_glglue_glGetProgramiv(glue, GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_BINDING_ARB, &program);
  }
  s.add("fragment program binding", program);
  return s;
}

#undef SNAP_ENABLED
#undef SNAP_INTS
#undef SNAP_FLOATS

::testing::AssertionResult
sameGLState(const GLStateSnapshot & after, const GLStateSnapshot & before)
{
  std::ostringstream out;
  // Values are compared exactly, matrices included. A viewport width that goes from 64 to 32 gives
  // the line "GL_VIEWPORT[2]: 64 became 32".
  for (size_t i = 0; i < before.values.size() && i < after.values.size(); i++) {
    if (before.values[i].second != after.values[i].second) {
      out << "\n  " << before.values[i].first << ": " << before.values[i].second
          << " became " << after.values[i].second;
    }
  }
  if (out.str().empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "GL state changed:" << out.str();
}

} // namespace orvane_test
