#ifndef ORVANE_PYXGIMPGRADIENT_H
#define ORVANE_PYXGIMPGRADIENT_H

/* Orvane: volume rendering for Coin. */

#include <vector>

#include <Inventor/SbBasic.h>
#include <Inventor/system/inttypes.h>
#include <DarezoZid/Basic.h>

// One segment of a GIMP gradient: linear blending in the RGB model from
// left through middle to right.
struct PyxGIMPGradientSegment {
  float left, middle, right;
  float left_RGBA[4];
  float right_RGBA[4];
  int32_t type;
  int32_t color;
};

// A parsed GIMP gradient (the subset with linear RGB segments), and the
// library's predefined colour maps, which are stored as such gradients.
class PyxGIMPGradient {
public:
  // Parses a gradient text; NULL (with an error posted) when the text is
  // not one. The caller owns the result.
  static PyxGIMPGradient * readFromBuffer(const char * buffer);
  // Samples the gradient at i / 256 for entry i into 256 RGBA entries.
  static void convertToRGBATable(const PyxGIMPGradient & gradient, uint8_t table[256 * 4]);

  // Parses and samples the predefined maps (GREY to SEISMIC).
  static void initPredefinedColorMaps(void);
  // The 256 RGBA entries of a SoTransferFunction::PredefColorMap value
  // from 1 to 7, filled on first use; NULL for any other value.
  static const uint8_t * getPredefinedColorMap(int map);

  int getNumSegments(void) const { return int(this->segments.size()); }
  const PyxGIMPGradientSegment & getSegment(int idx) const { return this->segments[idx]; }

private:
  PyxGIMPGradient(void) {}

  std::vector<PyxGIMPGradientSegment> segments;
};

#endif /* !ORVANE_PYXGIMPGRADIENT_H */
