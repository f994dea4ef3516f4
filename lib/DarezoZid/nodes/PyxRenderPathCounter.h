#ifndef ORVANE_PYXRENDERPATHCOUNTER_H
#define ORVANE_PYXRENDERPATHCOUNTER_H

/* Orvane: volume rendering for Coin. */

#include <DarezoZid/Basic.h>

// How many times SoVolumeRender nodes have drawn on each path in this
// process, for diagnostics: which path a frame took is otherwise hidden
// behind the storage hint, the context's capabilities, the switches and
// the 3D-texturing decision.
class PyxRenderPathCounter {
public:
  enum Path {
    POINTS,
    TEXTURES_2D,
    TEXTURES_3D,
    PATH_COUNT
  };

  // One node drew one frame on path.
  static void count(Path path);
  static unsigned long get(Path path);
  static void reset(void);
  // "points", "2D textures", "3D textures".
  static const char * getName(Path path);

private:
  PyxRenderPathCounter(void);
};

#endif /* !ORVANE_PYXRENDERPATHCOUNTER_H */
