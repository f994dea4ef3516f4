#ifndef ORVANE_TOOLS_COLOURLEGEND_H
#define ORVANE_TOOLS_COLOURLEGEND_H

// The colour bar of a volume the tools built, painted on the finished
// image: the map's colours from its first entry (at the bottom) to its
// last (at the top), over the data values the window spans now, with
// ticks in the file's units at the window's ends and at round values
// between. A sum's colours stand for its share of the brightest pixel's
// sum, 0 to 1, not for data values.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "SceneLoader.h"
#include "TextPainter.h"

namespace orvane_tools {

// A labelled value of the bar.
struct LegendTick {
  double value;
  std::string text;
};

class ColourLegend {
public:
  // The legend of `scene`'s look, its sizes those of the painter's text.
  ColourLegend(const LoadedScene & scene, const Options & options);

  // A window's value as the tools show it: six significant digits, and
  // 0 for what is within rounding of it against the window's span.
  static std::string valueText(double value, double span);
  // low, high and the round values between them, rising, with none
  // nearer to another than `gap` (a share of high - low).
  static std::vector<LegendTick> ticks(double low, double high, double gap);

  // The pixels the bar and its labels take from the side of an image
  // `height` pixels high.
  int getWidth(int height, TextPainter & painter);
  // Paints the bar along the right side of the image, its labels to its
  // left; or along the left side, its labels to its right. The labels'
  // text only when the painter has a font.
  void paint(std::vector<uint8_t> & image, int width, int height, bool left, TextPainter & painter);

private:
  // Follows the window (the viewer's edits move it) and the image's height.
  void update(int height, TextPainter & painter);
  void placeBar(int height);
  int tickLength(void) const { return std::max(2, this->pixels / 3); }
  int labelGap(void) const { return std::max(2, this->pixels / 4); }
  void paintBar(std::vector<uint8_t> & image, int width, int x0, int y0, int y1) const;

  const LoadedScene & scene;
  const Options & options;
  int pixels = 0;                 // the text's size
  double low = 0.0, high = 0.0;   // the window the ticks were made for
  int height = 0;                 // and the image's height
  int bottom = 0, top = 0;        // the bar's first and last rows, from the bottom
  std::vector<LegendTick> shown;
  int labelwidth = 0;             // the widest label's, with a font
};

} // namespace orvane_tools

#endif // !ORVANE_TOOLS_COLOURLEGEND_H
