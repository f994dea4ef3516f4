/*!
  \class PyxGIMPGradient PyxGIMPGradient.h DarezoZid/misc/PyxGIMPGradient.h
  \brief GIMP gradients and the predefined colour maps made from them.

  The reader accepts the part of GIMP's gradient format the predefined
  maps use: a "GIMP Gradient" line, a line with the number of segments,
  then one line per segment with left, middle and right positions, the
  left and right RGBA colours, and the blending type and colour model,
  both 0 (linear, RGB).

  The seven predefined maps of SoTransferFunction are kept as such
  texts and sampled once into 256-entry RGBA tables.
*/

#include "DarezoZid/misc/PyxGIMPGradient.h"

#include "DarezoZid/misc/PyxCLUT.h"

#include <cassert>
#include <cstdio>
#include <cstring>

#include <Inventor/errors/SoDebugError.h>

namespace {

const char * const GIMP_GRADIENT_HEADER = "GIMP Gradient\n";
const int NR_PREDEFINED = 7;

// The predefined maps, in the order of SoTransferFunction::PredefColorMap
// from GREY (1) to SEISMIC (7).
const char * const predefined_gradients[NR_PREDEFINED] = {
  // GREY: white whose alpha rises from 0 to 1.
  "GIMP Gradient\n"
  "1\n"
  "0.000000 0.689482 1.000000 1.000000 1.000000 1.000000 0.000000 1.000000 1.000000 1.000000 1.000000 0 0\n",

  // TEMPERATURE: white, blue, magenta, red, yellow.
  "GIMP Gradient\n"
  "4\n"
  "0.000000 0.111018 0.242070 1.000000 1.000000 1.000000 1.000000 0.000000 0.000000 1.000000 1.000000 0 0\n"
  "0.242070 0.367696 0.456594 0.000000 0.000000 1.000000 1.000000 1.000000 0.000000 1.000000 1.000000 0 0\n"
  "0.456594 0.560518 0.664441 1.000000 0.000000 1.000000 1.000000 1.000000 0.000000 0.000000 1.000000 0 0\n"
  "0.664441 0.811352 1.000000 1.000000 0.000000 0.000000 1.000000 1.000000 1.000000 0.000000 1.000000 0 0\n",

  // PHYSICS: dark blue, blue, cyan, green, yellow, red.
  "GIMP Gradient\n"
  "5\n"
  "0.000000 0.061770 0.156928 0.000000 0.000000 0.409091 1.000000 0.000000 0.000000 1.000000 1.000000 0 0\n"
  "0.156928 0.292154 0.358932 0.000000 0.000000 1.000000 1.000000 0.000000 1.000000 1.000000 1.000000 0 0\n"
  "0.358932 0.467446 0.599332 0.000000 1.000000 1.000000 1.000000 0.000000 1.000000 0.000000 1.000000 0 0\n"
  "0.599332 0.712855 0.786310 0.000000 1.000000 0.000000 1.000000 1.000000 1.000000 0.000000 1.000000 0 0\n"
  "0.786310 0.905676 1.000000 1.000000 1.000000 0.000000 1.000000 1.000000 0.000000 0.000000 1.000000 0 0\n",

  // STANDARD: red, yellow, green, cyan, blue, magenta, red.
  "GIMP Gradient\n"
  "6\n"
  "0.000000 0.111018 0.176961 1.000000 0.000000 0.000000 1.000000 0.996739 1.000000 0.000000 1.000000 0 0\n"
  "0.176961 0.302587 0.343071 1.000000 1.000000 0.000000 1.000000 0.000000 1.000000 0.000000 1.000000 0 0\n"
  "0.343071 0.444073 0.554257 0.000000 1.000000 0.000000 1.000000 0.000000 1.000000 1.000000 1.000000 0 0\n"
  "0.554257 0.624374 0.749582 0.000000 1.000000 1.000000 1.000000 0.000000 0.000000 1.000000 1.000000 0 0\n"
  "0.749582 0.827629 0.918197 0.000000 0.000000 1.000000 1.000000 1.000000 0.000000 1.000000 1.000000 0 0\n"
  "0.918197 0.968280 1.000000 1.000000 0.000000 1.000000 1.000000 1.000000 0.000000 0.000000 1.000000 0 0\n",

  // GLOW: black, red, yellow, white.
  "GIMP Gradient\n"
  "3\n"
  "0.000000 0.119365 0.272120 0.000000 0.000000 0.000000 1.000000 0.863636 0.000000 0.000000 1.000000 0 0\n"
  "0.272120 0.390651 0.752922 0.860000 0.000000 0.000000 1.000000 0.860000 0.860000 0.000000 1.000000 0 0\n"
  "0.752922 0.864775 1.000000 0.860000 0.860000 0.000000 1.000000 1.000000 1.000000 1.000000 1.000000 0 0\n",

  // BLUE_RED: blue, magenta, red.
  "GIMP Gradient\n"
  "2\n"
  "0.000000 0.186978 0.490818 0.000000 0.000000 1.000000 1.000000 1.000000 0.000000 1.000000 1.000000 0 0\n"
  "0.490818 0.841402 1.000000 1.000000 0.000000 1.000000 1.000000 1.000000 0.000000 0.000000 1.000000 0 0\n",

  // SEISMIC: blue fading out, a transparent middle, red fading in.
  "GIMP Gradient\n"
  "3\n"
  "0.000000 0.283806 0.350584 0.000000 0.000000 1.000000 0.700000 0.000000 0.000000 1.000000 0.000000 0 0\n"
  "0.350584 0.500835 0.651085 0.000000 0.000000 1.000000 0.000000 0.000000 0.000000 1.000000 0.000000 0 0\n"
  "0.651085 0.722871 1.000000 1.000000 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 0.730000 0 0\n"
};

// Slot 0 (NONE) stays unused.
uint8_t predefined_colormaps[NR_PREDEFINED + 1][256 * 4];
SbBool predefined_filled = FALSE;

const char *
next_line(const char * ptr)
{
  const char * newline = strchr(ptr, '\n');
  return newline ? newline + 1 : ptr + strlen(ptr);
}

SbBool
unit_range(float v)
{
  return v >= 0.0f && v <= 1.0f; // FALSE for NaN
}

// The limits of the accepted format; NULL when the segment is fine.
const char *
segment_fault(const PyxGIMPGradientSegment & s)
{
  if (s.type != 0 || s.color != 0) return "unhandled gradient data (blending type or colour model not 0)";
  if (!unit_range(s.left) || !unit_range(s.middle) || !unit_range(s.right)) return "position outside [0, 1]";
  if (!(s.left < s.middle) || !(s.middle < s.right)) return "positions not ordered left < middle < right";
  for (int c = 0; c < 4; c++) {
    if (!unit_range(s.left_RGBA[c]) || !unit_range(s.right_RGBA[c])) return "colour component outside [0, 1]";
  }
  return NULL;
}

SbBool
read_segment(const char * line, PyxGIMPGradientSegment & s)
{
  const int r = sscanf(line, "%f %f %f %f %f %f %f %f %f %f %f %d %d",
                       &s.left, &s.middle, &s.right,
                       &s.left_RGBA[0], &s.left_RGBA[1], &s.left_RGBA[2], &s.left_RGBA[3],
                       &s.right_RGBA[0], &s.right_RGBA[1], &s.right_RGBA[2], &s.right_RGBA[3],
                       &s.type, &s.color);
  return r == 13;
}

void
midpoint_colour(const PyxGIMPGradientSegment & s, float mid[4])
{
  for (int c = 0; c < 4; c++) mid[c] = s.left_RGBA[c] + (s.right_RGBA[c] - s.left_RGBA[c]) / 2.0f;
}

} // namespace

/*!
  Parses the gradient text \a buffer (NUL-terminated). The first line is
  taken as the header without looking at it. Returns NULL and posts an
  error when the text is not a gradient of linear RGB segments with
  ordered positions and components in [0, 1].
*/
PyxGIMPGradient *
PyxGIMPGradient::readFromBuffer(const char * buffer)
{
  const size_t headerlength = strlen(GIMP_GRADIENT_HEADER);
  if (buffer == NULL || strlen(buffer) <= headerlength) {
    SoDebugError::post("PyxGIMPGradient::readFromBuffer", "text too short for a gradient");
    return NULL;
  }
  const char * ptr = buffer + headerlength;
  int nrsegments = 0;
  if (sscanf(ptr, "%d", &nrsegments) != 1 || nrsegments < 1) {
    SoDebugError::post("PyxGIMPGradient::readFromBuffer", "no valid segment count");
    return NULL;
  }
  ptr = next_line(ptr);

  // Segments are collected as they are read, so a count that the text
  // does not back up allocates nothing.
  std::vector<PyxGIMPGradientSegment> segments;
  for (int i = 0; i < nrsegments; i++) {
    PyxGIMPGradientSegment s;
    if (*ptr == '\0' || !read_segment(ptr, s)) {
      SoDebugError::post("PyxGIMPGradient::readFromBuffer",
                         "segment %d of %d: not 13 values", i + 1, nrsegments);
      return NULL;
    }
    const char * fault = segment_fault(s);
    if (fault) {
      SoDebugError::post("PyxGIMPGradient::readFromBuffer", "segment %d: %s", i + 1, fault);
      return NULL;
    }
    segments.push_back(s);
    ptr = next_line(ptr);
  }
  PyxGIMPGradient * gradient = new PyxGIMPGradient;
  gradient->segments.swap(segments);
  return gradient;
}

/*!
  Samples \a gradient into 256 RGBA entries: entry i takes the colour at
  i / 256, so the last entry is just short of the gradient's end. This is
  GIMP's linear blending, in 32-bit floats, truncated to bytes.
*/
void
PyxGIMPGradient::convertToRGBATable(const PyxGIMPGradient & gradient, uint8_t table[256 * 4])
{
  const int last = gradient.getNumSegments() - 1;
  assert(last >= 0);
  int segmentidx = 0;
  float mid[4];
  midpoint_colour(gradient.segments[0], mid);
  for (int i = 0; i < 256; i++) {
    const float t = float(i) / 256.0f;
    // A segment not reaching 1 leaves the rest of the axis to the last one.
    while (t > gradient.segments[segmentidx].right && segmentidx < last) {
      segmentidx++;
      midpoint_colour(gradient.segments[segmentidx], mid);
    }
    const PyxGIMPGradientSegment & s = gradient.segments[segmentidx];
    float x0, x1;
    const float * c0;
    const float * c1;
    if (t < s.middle) { x0 = s.left; c0 = s.left_RGBA; x1 = s.middle; c1 = mid; }
    else { x0 = s.middle; c0 = mid; x1 = s.right; c1 = s.right_RGBA; }
    for (int c = 0; c < 4; c++) {
      const float slope = (c1[c] - c0[c]) / (x1 - x0);
      table[i * 4 + c] = PyxCLUT::floatToByte(c0[c] + (t - x0) * slope);
    }
  }
}

/*!
  Parses the seven predefined gradients and samples each into its slot.
*/
void
PyxGIMPGradient::initPredefinedColorMaps(void)
{
  for (int k = 0; k < NR_PREDEFINED; k++) {
    PyxGIMPGradient * gradient = PyxGIMPGradient::readFromBuffer(predefined_gradients[k]);
    assert(gradient && "predefined gradient does not parse");
    if (gradient == NULL) continue;
    PyxGIMPGradient::convertToRGBATable(*gradient, predefined_colormaps[k + 1]);
    delete gradient;
  }
  predefined_filled = TRUE;
}

/*!
  The 256 RGBA entries of predefined map \a map (GREY = 1 to SEISMIC = 7),
  or NULL for another value.
*/
const uint8_t *
PyxGIMPGradient::getPredefinedColorMap(int map)
{
  if (map < 1 || map > NR_PREDEFINED) return NULL;
  if (!predefined_filled) PyxGIMPGradient::initPredefinedColorMaps();
  return predefined_colormaps[map];
}
