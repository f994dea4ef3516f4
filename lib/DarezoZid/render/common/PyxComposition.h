#ifndef ORVANE_PYXCOMPOSITION_H
#define ORVANE_PYXCOMPOSITION_H

/* Orvane: volume rendering for Coin. */

// The compositions of the volume techniques, by the numbers of
// SoVolumeRayCast::Composition: SoVolumeRender's three and the minimum.
// The techniques derive from it, so that each names them as its own
// (PyxPageHandler::MAX_INTENSITY, PyxRayCaster::MIN_INTENSITY).
struct PyxComposition {
  enum Composition {
    MAX_INTENSITY = 0,
    SUM_INTENSITY = 1,
    ALPHA_BLENDING = 2,
    MIN_INTENSITY = 3
  };
};

#endif /* !ORVANE_PYXCOMPOSITION_H */
