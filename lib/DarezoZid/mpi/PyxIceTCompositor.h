#ifndef ORVANE_PYXICETCOMPOSITOR_H
#define ORVANE_PYXICETCOMPOSITOR_H

/* Orvane: volume rendering for Coin. */

#include <mpi.h>

#include <vector>

// IceT's compositing of one float RGBA image per rank into one image on
// rank 0, in the three ways the ray caster's compositions need:
// - BLEND_ORDERED: premultiplied colour blended in the given visibility
//   order (alpha blending);
// - SUM: blended in any order with a vanishing alpha, so that "over" adds
//   the colours (IceT leaves pixels of alpha 0 out as empty);
// - NEAREST: the pixel of the smallest depth wins (a maximum or minimum
//   of values, with the depth made from the value).
class PyxIceTCompositor {
public:
  enum Mode { BLEND_ORDERED, SUM, NEAREST };

  explicit PyxIceTCompositor(MPI_Comm communicator);
  ~PyxIceTCompositor();
  PyxIceTCompositor(const PyxIceTCompositor &) = delete;
  PyxIceTCompositor & operator=(const PyxIceTCompositor &) = delete;

  // rgba: width x height float RGBA, bottom row first; depth for NEAREST
  // (1 is empty); order: the ranks nearest first, for BLEND_ORDERED.
  // On rank 0 the result is in `result`. False when IceT fails.
  bool composite(Mode mode, int width, int height, const float * rgba, const float * depth,
                 const std::vector<int> & order, std::vector<float> & result);

  // The alpha that SUM gives a pixel that holds a value: small enough
  // that 1 - alpha is 1 in float, so "over" adds exactly.
  static constexpr float SUM_ALPHA = 1.0e-30f;

private:
  struct State;
  State * state;
};

#endif /* !ORVANE_PYXICETCOMPOSITOR_H */
