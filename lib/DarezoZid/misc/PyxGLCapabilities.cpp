// OpenGL capability answers, with an override for tests.

#include "DarezoZid/misc/PyxGLCapabilities.h"

#include <cassert>

#include <Inventor/elements/SoGLCacheContextElement.h>

namespace {

// Answers capability questions in two steps: an override stored for the capability decides by
// itself, and a NATIVE entry passes the question on to Coin's glue layer. The table is shared by
// the whole process rather than kept per context, so an override holds for every context until it
// is set again or clearOverrides() runs. A new capability needs its own NATIVE here, since an
// omitted entry would be zero, which is FORCE_NO.
PyxGLCapabilities::Override
capability_overrides[PyxGLCapabilities::CAPABILITY_COUNT] = {
  PyxGLCapabilities::NATIVE, PyxGLCapabilities::NATIVE,
  PyxGLCapabilities::NATIVE, PyxGLCapabilities::NATIVE,
  PyxGLCapabilities::NATIVE, PyxGLCapabilities::NATIVE,
  PyxGLCapabilities::NATIVE
};

SbBool
native_answer(const cc_glglue * glue, PyxGLCapabilities::Capability capability)
{
  switch (capability) {
  case PyxGLCapabilities::TEXTURE_3D:
    return cc_glglue_has_3d_textures(glue);
  case PyxGLCapabilities::PALETTED_TEXTURES:
    return cc_glglue_has_paletted_textures(glue);
  case PyxGLCapabilities::ARB_FRAGMENT_PROGRAM:
    return cc_glglue_has_arb_fragment_program(glue);
  case PyxGLCapabilities::BLEND_EQUATION:
    return cc_glglue_has_blendequation(glue);
  case PyxGLCapabilities::TEXTURE_EDGE_CLAMP:
    return cc_glglue_has_texture_edge_clamp(glue);
  case PyxGLCapabilities::TEXTURE_COMPRESSION:
    return cc_glue_has_texture_compression(glue);
  // In core since OpenGL 2.0, so the version is enough; an older context has to list the
  // extension.
  case PyxGLCapabilities::TEXTURE_NON_POWER_OF_TWO:
    return cc_glglue_glversion_matches_at_least(glue, 2, 0, 0) ||
      cc_glglue_glext_supported(glue, "GL_ARB_texture_non_power_of_two");
  case PyxGLCapabilities::CAPABILITY_COUNT:
    break;
  }
  assert(FALSE && "unknown capability");
  return FALSE;
}

} // namespace

const cc_glglue *
PyxGLCapabilities::getGlue(SoState * state)
{
  return cc_glglue_instance(SoGLCacheContextElement::get(state));
}

SbBool
PyxGLCapabilities::has(const cc_glglue * glue, Capability capability)
{
  assert(capability >= 0 && capability < CAPABILITY_COUNT);
  const Override answer = capability_overrides[capability];
  // Decided before glue is looked at, so FORCE_YES gives TRUE even when glue is NULL; without an
  // override a NULL glue gives FALSE.
  if (answer != NATIVE) return answer == FORCE_YES;
  return glue != NULL && native_answer(glue, capability);
}

SbBool
PyxGLCapabilities::has(SoState * state, Capability capability)
{
  return PyxGLCapabilities::has(PyxGLCapabilities::getGlue(state), capability);
}

void
PyxGLCapabilities::setOverride(Capability capability, Override answer)
{
  assert(capability >= 0 && capability < CAPABILITY_COUNT);
  capability_overrides[capability] = answer;
}

void
PyxGLCapabilities::clearOverrides(void)
{
  for (int i = 0; i < CAPABILITY_COUNT; i++) capability_overrides[i] = NATIVE;
}
