#ifndef ORVANE_PYXGLCAPABILITIES_H
#define ORVANE_PYXGLCAPABILITIES_H

/* Orvane: volume rendering for Coin. */

#include <Inventor/C/glue/gl.h>
#include <Inventor/SbBasic.h>
#include <DarezoZid/Basic.h>

class SoState;

// The capability answers the renderers branch on, taken from Coin's
// cc_glglue layer. Tests can override an answer to reach a path the
// machine's OpenGL does not offer (this is the only place they can).
class PyxGLCapabilities {
public:
  enum Capability {
    TEXTURE_3D,
    PALETTED_TEXTURES,
    ARB_FRAGMENT_PROGRAM,
    BLEND_EQUATION,
    TEXTURE_EDGE_CLAMP,
    TEXTURE_COMPRESSION,
    // Textures of any size, not only powers of two (OpenGL 2.0).
    TEXTURE_NON_POWER_OF_TWO,
    CAPABILITY_COUNT
  };

  enum Override {
    NATIVE = -1,
    FORCE_NO = 0,
    FORCE_YES = 1
  };

  // The capability object of the state's render context.
  static const cc_glglue * getGlue(SoState * state);
  static SbBool has(const cc_glglue * glue, Capability capability);
  static SbBool has(SoState * state, Capability capability);

  static void setOverride(Capability capability, Override answer);
  static void clearOverrides(void);

private:
  PyxGLCapabilities(void);
};

#endif /* !ORVANE_PYXGLCAPABILITIES_H */
