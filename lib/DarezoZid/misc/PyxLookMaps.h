#ifndef ORVANE_PYXLOOKMAPS_H
#define ORVANE_PYXLOOKMAPS_H

/* Orvane: volume rendering for Coin. */

#include <vector>

#include <Inventor/SbVec3f.h>

// The colour maps of the tools' look, shared by SoVolumeScene and the
// tools: each entry takes the predefined map's colour over black, c(i),
// and, for alpha blending, an opacity that rises with the value and
// leaves air (the lowest 5% of the map) transparent.
class PyxLookMaps {
public:
  enum { ENTRIES = 256 };
  // The map of SoTransferFunction::NONE (no predefined map): a linear
  // grey ramp, entry i grey i/255, the default look. (The predefined
  // GREY map is white under a rising alpha that is not linear: its
  // entry 128 shows 92 over black.)
  enum { LINEAR_GREY = 0 };
  // The opacity of one voxel's length of the map's last entry under
  // alpha blending, by default.
  static constexpr float DEFAULT_OPACITY = 0.1f;

  // 0 up to 5% of the map, 1 from 15%, linear in between.
  static float air(float value);
  // The colour of entry `entry` of predefined map `predefmap` (or
  // LINEAR_GREY) over black, components in [0, 1].
  static SbVec3f colourOverBlack(int predefmap, int entry);
  // The library truncates map values to bytes; half a step rounds them.
  static float byteValue(float value);

  // An RGBA map for alpha blending: entry i shows value values[i] (in
  // [0, 1]) as c(value) with opacity 1 - (1 - o)^exponent, where
  // o = opacity * air(value) * value is the opacity of one voxel's length
  // and exponent the slice distance in voxels.
  static void alphaBlendingMap(int predefmap, float opacity, float exponent,
                               const std::vector<float> & values, std::vector<float> & map);
  // An RGBA map for SoVolumeRayCast, which looks it up after projection
  // and corrects opacities for its sample distance: entry i shows value
  // values[i] as c(value), for alpha blending with the opacity
  // opacity * air(value) * value of one voxel's length, for the
  // projections with the cover air(value), so that over the background b
  // it shows c * air + b * (1 - air), as the tools colour a projection.
  static void rayCastMap(int predefmap, bool alphablending, float opacity,
                         const std::vector<float> & values, std::vector<float> & map);
};

#endif /* !ORVANE_PYXLOOKMAPS_H */
