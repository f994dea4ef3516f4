/*!
  \class PyxLookMaps PyxLookMaps.h DarezoZid/misc/PyxLookMaps.h
  \brief The transfer function entries of the tools' look of a volume.
*/

#include "DarezoZid/misc/PyxLookMaps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <DarezoZid/nodes/SoTransferFunction.h>

#include "DarezoZid/misc/PyxGIMPGradient.h"

// Turns a list of map values into RGBA floats, four per value, for slice blending or ray casting.
// Both builders take the colour of the entry nearest the value, weight coverage by the same air
// ramp and pass each component through the byte rounding. They differ in opacity: the first builds
// the slice distance in, the second stays per voxel length.
static_assert(int(PyxLookMaps::LINEAR_GREY) == int(SoTransferFunction::NONE),
              "the linear grey ramp stands where no predefined map is chosen");

namespace {

const float AIR_LOW = 0.05f;
const float AIR_HIGH = 0.15f;
const float HALF_STEP = 0.5f / 255.0f;

} // namespace

float
PyxLookMaps::air(float value)
{
  // Across the ramp, 0.05 gives 0, 0.1 gives 0.5 and 0.15 gives 1.
  return std::max(0.0f, std::min(1.0f, (value - AIR_LOW) / (AIR_HIGH - AIR_LOW)));
}

SbVec3f
PyxLookMaps::colourOverBlack(int predefmap, int entry)
{
  if (predefmap == LINEAR_GREY) return SbVec3f(1.0f, 1.0f, 1.0f) * (float(entry) / 255.0f);
  // An entry takes four bytes, so entry must lie in 0 to 255.
  const uint8_t * rgba = PyxGIMPGradient::getPredefinedColorMap(predefmap) + 4 * entry;
  const float alpha = rgba[3] / 255.0f;
  return SbVec3f(rgba[0], rgba[1], rgba[2]) * (alpha / 255.0f);
}

float
PyxLookMaps::byteValue(float value)
{
  // 100.7/255 becomes 101.2/255 and truncates to 101; the cap keeps full intensity at 1.
  return std::min(1.0f, value + HALF_STEP);
}

void
PyxLookMaps::alphaBlendingMap(int predefmap, float opacity, float exponent,
                              const std::vector<float> & values, std::vector<float> & map)
{
  map.resize(4 * values.size());
  for (size_t i = 0; i < values.size(); i++) {
    const float value = values[i];
    const SbVec3f colour = colourOverBlack(predefmap, int(std::lround(value * 255.0f)));
    // Capped at 1 so that the base of the power below cannot go negative.
    const float voxelopacity = std::min(1.0f, opacity * air(value) * value);
    for (int c = 0; c < 3; c++) map[4 * i + c] = byteValue(colour[c]);
    // Voxel opacity 0.1 with slices two voxels apart gives 1 - 0.9^2 = 0.19.
    map[4 * i + 3] = byteValue(1.0f - std::pow(1.0f - voxelopacity, exponent));
  }
}

void
PyxLookMaps::rayCastMap(int predefmap, bool alphablending, float opacity,
                        const std::vector<float> & values, std::vector<float> & map)
{
  map.resize(4 * values.size());
  for (size_t i = 0; i < values.size(); i++) {
    const float value = values[i];
    const SbVec3f colour = colourOverBlack(predefmap, int(std::lround(value * 255.0f)));
    // Projections ignore opacity, so values from 0.15 up cover the background fully.
    const float cover = alphablending ? std::min(1.0f, opacity * air(value) * value) : air(value);
    for (int c = 0; c < 3; c++) map[4 * i + c] = byteValue(colour[c]);
    map[4 * i + 3] = byteValue(cover);
  }
}
