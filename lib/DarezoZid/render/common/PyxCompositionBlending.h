#ifndef ORVANE_PYXCOMPOSITIONBLENDING_H
#define ORVANE_PYXCOMPOSITIONBLENDING_H

/* Orvane: volume rendering for Coin. */

#include <Inventor/SbBasic.h>
#include <Inventor/system/gl.h>

#include "DarezoZid/render/common/PyxComposition.h"

struct PyxVolumeFrame;

// The blending a stack of slices is composited with, shared by the 2D
// page handler and the 3D cube handler.
class PyxCompositionBlending : public PyxComposition {
public:
  // Draws the stack, draw(last), once per pass of the frame's
  // composition, each after its blending is set (see setup()). The
  // minimum takes two passes: the maximum first raises every pixel the
  // stack covers to at least each slice's colour, so that the minimum
  // then leaves the smallest slice colour, not the background (black
  // would win everywhere). The first writes no depth, which would keep
  // the second from drawing; only the last is to ask the abort callback.
  template <class Draw>
  static void composite(const PyxVolumeFrame & frame, const char * source, SbBool & warned,
                        Draw draw) {
    const int count = PyxCompositionBlending::passes(frame);
    for (int pass = 0; pass < count; pass++) {
      const SbBool last = pass + 1 == count;
      if (!last) {
        glPushAttrib(GL_DEPTH_BUFFER_BIT);
        glDepthMask(GL_FALSE);
      }
      PyxCompositionBlending::setup(frame, pass, source, warned);
      draw(last);
      if (!last) glPopAttrib();
    }
  }

  // Sets the blend function and equation of pass (from 0) of the
  // frame's composition in its context. The intensity compositions need
  // blend equations; without them, and for any composition outside the
  // four, slices are alpha blended, with one warning from source
  // (tracked by warned) for the missing equations.
  static void setup(const PyxVolumeFrame & frame, int pass, const char * source,
                    SbBool & warned);

private:
  PyxCompositionBlending(void);
  static int passes(const PyxVolumeFrame & frame);
};

#endif /* !ORVANE_PYXCOMPOSITIONBLENDING_H */
