// The blend function and equation of a slice stack's composition.

#include "DarezoZid/render/common/PyxCompositionBlending.h"

#include <Inventor/C/glue/gl.h>
#include <Inventor/system/gl.h>

#include "DarezoZid/misc/PyxGLCapabilities.h"
#include "DarezoZid/misc/PyxUtil.h"
#include "DarezoZid/render/common/PyxVolumeFrame.h"

#ifndef GL_FUNC_ADD
// GL headers limited to version 1.1 lack these three tokens, so the standard values are supplied
// here.
#define GL_FUNC_ADD 0x8006
#endif
#ifndef GL_MIN
#define GL_MIN 0x8007
#endif
#ifndef GL_MAX
#define GL_MAX 0x8008
#endif

namespace {

SbBool
isIntensity(int composition)
{
  return composition == PyxCompositionBlending::MAX_INTENSITY ||
    composition == PyxCompositionBlending::SUM_INTENSITY ||
    composition == PyxCompositionBlending::MIN_INTENSITY;
}

} // namespace

// Without blend equations the minimum gets a single pass, because setup() would then alpha blend
// each pass and a second would composite the stack twice.
int
PyxCompositionBlending::passes(const PyxVolumeFrame & frame)
{
  const SbBool twopasses = frame.composition == MIN_INTENSITY &&
    PyxGLCapabilities::has(frame.glue, PyxGLCapabilities::BLEND_EQUATION);
  return twopasses ? 2 : 1;
}

// A composition outside the four known ones blends as ALPHA_BLENDING
// rather than leaving whatever blend function the scene had.
void
PyxCompositionBlending::setup(const PyxVolumeFrame & frame, int pass, const char * source,
                              SbBool & warned)
{
  const int composition = frame.composition;
  if (!isIntensity(composition)) {
    // Only the factors are set, so this relies on the blend equation still being GL_FUNC_ADD, GL's
    // default.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    return;
  }
  const cc_glglue * glue = frame.glue;
  if (!PyxGLCapabilities::has(glue, PyxGLCapabilities::BLEND_EQUATION)) {
    PyxUtil::postWarningOnce(warned, source, "%s",
                             "Your OpenGL driver is not capable of showing data "
                             "sets in MAX_INTENSITY or SUM_INTENSITY composition.");
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    return;
  }
  // GL_MAX and GL_MIN ignore the blend factors, so no blend function is set. For a minimum over
  // background 0.2 with slices 0.6 and 0.3, pass 0 leaves 0.6 and pass 1 then leaves 0.3.
  if (composition == MAX_INTENSITY || (composition == MIN_INTENSITY && pass == 0)) {
    cc_glglue_glBlendEquation(glue, GL_MAX);
  }
  else if (composition == MIN_INTENSITY) {
    cc_glglue_glBlendEquation(glue, GL_MIN);
  }
  else {
    // Unlike GL_MAX and GL_MIN, GL_FUNC_ADD applies the factors, so both must be one for a plain
    // sum.
    glBlendFunc(GL_ONE, GL_ONE);
    cc_glglue_glBlendEquation(glue, GL_FUNC_ADD);
  }
}
