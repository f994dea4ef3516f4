// The blend function and equation of a slice stack's composition.

#include "DarezoZid/render/common/PyxCompositionBlending.h"

#include <Inventor/C/glue/gl.h>
#include <Inventor/system/gl.h>

#include "DarezoZid/misc/PyxGLCapabilities.h"
#include "DarezoZid/misc/PyxUtil.h"
#include "DarezoZid/render/common/PyxVolumeFrame.h"

#ifndef GL_FUNC_ADD
#define GL_FUNC_ADD 0x8006
#endif
#ifndef GL_MAX
#define GL_MAX 0x8008
#endif

// A composition outside the three known ones blends as ALPHA_BLENDING
// rather than leaving whatever blend function the scene had.
void
PyxCompositionBlending::setup(const PyxVolumeFrame & frame, const char * source,
                              SbBool & warned)
{
  const int composition = frame.composition;
  if (composition != MAX_INTENSITY && composition != SUM_INTENSITY) {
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
  if (composition == MAX_INTENSITY) {
    cc_glglue_glBlendEquation(glue, GL_MAX);
  }
  else {
    glBlendFunc(GL_ONE, GL_ONE);
    cc_glglue_glBlendEquation(glue, GL_FUNC_ADD);
  }
}
