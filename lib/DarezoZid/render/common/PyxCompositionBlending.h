#ifndef ORVANE_PYXCOMPOSITIONBLENDING_H
#define ORVANE_PYXCOMPOSITIONBLENDING_H

/* Orvane: volume rendering for Coin. */

#include <Inventor/SbBasic.h>

struct PyxVolumeFrame;

// The blending a stack of slices is composited with, shared by the 2D
// page handler and the 3D cube handler.
class PyxCompositionBlending {
public:
  // Same numbers as SoVolumeRender::Composition and the handlers' own.
  enum Composition {
    MAX_INTENSITY = 0,
    SUM_INTENSITY = 1,
    ALPHA_BLENDING = 2
  };

  // Sets the blend function and equation of the frame's composition in
  // its context. The intensity compositions need blend equations;
  // without them, and for any composition outside the three, slices are
  // alpha blended, with one warning from source (tracked by warned) for
  // the missing equations.
  static void setup(const PyxVolumeFrame & frame, const char * source, SbBool & warned);

private:
  PyxCompositionBlending(void);
};

#endif /* !ORVANE_PYXCOMPOSITIONBLENDING_H */
