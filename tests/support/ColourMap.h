#ifndef ORVANE_TEST_COLOURMAP_H
#define ORVANE_TEST_COLOURMAP_H

// An explicit 256-entry RGBA colour map for a transfer function.

#include <functional>
#include <vector>

#include <Inventor/SbVec4f.h>

#include <DarezoZid/nodes/SoTransferFunction.h>

namespace orvane_test {

// Entry v of the map is rgbaof(v), in place of any predefined map.
inline void
setColourMap(SoTransferFunction * transferfunction, const std::function<SbVec4f(int)> & rgbaof)
{
  std::vector<float> map;
  for (int v = 0; v < 256; v++) {
    const SbVec4f rgba = rgbaof(v);
    map.insert(map.end(), { rgba[0], rgba[1], rgba[2], rgba[3] });
  }
  transferfunction->predefColorMap = SoTransferFunction::NONE;
  transferfunction->colorMapType = SoTransferFunction::RGBA;
  transferfunction->colorMap.setValues(0, int(map.size()), map.data());
}

} // namespace orvane_test

#endif // !ORVANE_TEST_COLOURMAP_H
