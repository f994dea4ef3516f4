#ifndef ORVANE_PYXRENDERPATHCOUNTER_H
#define ORVANE_PYXRENDERPATHCOUNTER_H

/* Orvane: volume rendering for Coin. */

#include <DarezoZid/Basic.h>

// How many times the volume shapes have drawn on each path in this
// process, and what the last of them chose, for diagnostics and for the
// tools: which path a frame took, along which axis and how densely it
// sampled is otherwise hidden behind the storage hint, the context's
// capabilities, the switches and the 3D-texturing decision.
class PyxRenderPathCounter {
public:
  enum Path {
    POINTS,
    TEXTURES_2D,
    TEXTURES_3D,
    RAY_CAST,
    PATH_COUNT
  };

  // What a volume shape drew its last frame with.
  struct Choice {
    Path path;
    // The 2D slice axis (0, 1, 2), -1 on the other paths.
    int axis;
    // Slices drawn (2D, 3D), samples per voxel (ray casting).
    unsigned int count;
    // The distance between samples along the view, in voxels: between
    // 2D slices along their axis, between 3D slices along the volume's
    // diagonal, between ray samples.
    float distance;
  };

  // One node drew one frame on path.
  static void count(Path path);
  static unsigned long get(Path path);
  static void reset(void);
  static void choose(const Choice & choice);
  // The last choice; POINTS with no count before the first frame.
  static Choice lastChoice(void);
  // "points", "2D textures", "3D textures", "ray casting".
  static const char * getName(Path path);

private:
  PyxRenderPathCounter(void);
};

#endif /* !ORVANE_PYXRENDERPATHCOUNTER_H */
