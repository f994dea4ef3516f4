/*
 * Paints up to three items down the upper left corner of an RGBA image: the input's name, the
 * window's line and a scale bar. paint() runs once per image and carries a row downwards, so each
 * item sits below those painted before it. The two texts are shortened to fit and kept between
 * calls, and are made again only when something they were made from changes. Without a font the
 * bar alone is painted, without its length.
 */
#include "ViewAnnotation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ColourLegend.h"

namespace orvane_tools {

namespace {

const uint8_t TEXT_COLOUR[3] = { 255, 255, 160 };
const uint8_t HALO_COLOUR[3] = { 0, 0, 0 };
// The scale bar is at most this share of the image's width.
const double BAR_SHARE = 0.25;
// The file name takes at most this share, clear of a slice's top letter.
const double NAME_SHARE = 0.38;

// A filled rectangle, columns x0 to x1 and rows y0 to y1 from the bottom,
// clipped to the image.
void
fill(std::vector<uint8_t> & image, int width, int height, int x0, int y0, int x1, int y1,
     const uint8_t colour[3])
{
  for (int y = std::max(0, y0); y <= std::min(height - 1, y1); y++) {
    for (int x = std::max(0, x0); x <= std::min(width - 1, x1); x++) {
      uint8_t * pixel = &image[(size_t(y) * size_t(width) + size_t(x)) * 4];
      for (int c = 0; c < 3; c++) pixel[c] = colour[c];
    }
  }
}

} // namespace

ViewAnnotation::ViewAnnotation(const LoadedScene & scene, const Options & options)
  : scene(scene), options(options), name(inputName(options))
{
}

// Tries 5, 2 and 1 times the power of ten at or below `most`, largest first: for 37 the power is
// 10, 50 is too long, so 20 is returned. `most` must be above zero for the logarithm.
double
ViewAnnotation::roundLength(double most)
{
  const double power = std::pow(10.0, std::floor(std::log10(most)));
  for (double factor : { 5.0, 2.0, 1.0 }) {
    // The small tolerance lets a value through that rounding has left a hair under a round length.
    if (factor * power <= most * (1.0 + 1e-9)) return factor * power;
  }
  return power;
}

std::string
ViewAnnotation::inputName(const Options & options)
{
  if (options.input.empty()) return "built-in Marschner-Lobb volume";
  // Trailing slashes go first, so that a directory "/data/series/" is named "series" and not by an
  // empty last component.
  std::string path = options.input;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

const std::string &
ViewAnnotation::windowText(TextPainter & painter, int most)
{
  // Nothing has filled the line without a look, so it is still empty and paint() skips it.
  if (!this->scene.look) return this->window;
  double low, high;
  this->scene.look->getShownWindow(low, high);
  const int pixels = painter.getPixels();
  if (low == this->low && high == this->high && most == this->windowwidth &&
      pixels == this->windowpixels && !this->window.empty()) {
    return this->window;
  }
  this->low = low;
  this->high = high;
  this->windowwidth = most;
  this->windowpixels = pixels;
  // The width is high - low and the level the middle: a window from -160 to 240 has width 400 and
  // level 40.
  const double span = high - low;
  auto text = [span](double value) { return ColourLegend::valueText(value, span); };
  const std::string & unit = this->scene.fileinfo.valueunit;
  this->window = painter.elided("W " + text(span) + "  L " + text((low + high) / 2.0) + "  (" +
                                 text(low) + " to " + text(high) + (unit.empty() ? "" : " ") +
                                 unit + ")", most);
  return this->window;
}

void
ViewAnnotation::paint(std::vector<uint8_t> & image, int width, int height, double pixelspermm,
                      TextPainter & painter)
{
  const int pixels = painter.getPixels();
  const int x = pixels;
  // Rows count from the bottom, so the first line's centre lies one text size under the top edge,
  // and later lines subtract from it.
  int y = height - 1 - pixels;
  const int line = 3 * pixels / 2;
  if (painter.isValid()) {
    if (this->namewidth != width || this->namepixels != pixels) {
      this->shownname = painter.elided(this->name, int(NAME_SHARE * width));
      this->namewidth = width;
      this->namepixels = pixels;
    }
    painter.paintAnchored(image, width, height, this->shownname, x, y, 0.0f, TEXT_COLOUR);
    y -= line;
    const std::string & window = this->windowText(painter, width - 2 * x);
    if (!window.empty()) {
      painter.paintAnchored(image, width, height, window, x, y, 0.0f, TEXT_COLOUR);
      y -= line;
    }
  }
  if (pixelspermm > 0.0) this->paintScaleBar(image, width, height, x, y, pixelspermm, painter);
}

// Two rows thick from column x for the length's pixels, rising at both
// ends, over a dark rim; its length to its right.
void
ViewAnnotation::paintScaleBar(std::vector<uint8_t> & image, int width, int height, int x, int y,
                              double pixelspermm, TextPainter & painter) const
{
  // At 800 columns and 3 pixels per mm a quarter of the width is 66.7 mm, which gives a bar of 50
  // mm, 150 pixels long.
  const double mm = roundLength(BAR_SHARE * width / pixelspermm);
  const int length = int(std::lround(mm * pixelspermm));
  if (length < 2) return;
  const int pixels = painter.getPixels();
  const int end = x + length - 1, rise = std::max(2, pixels / 2);
  // The three dark fills come before the three bright ones, which overwrite their middle and leave
  // a rim one pixel wide.
  fill(image, width, height, x - 1, y - 1, end + 1, y + 2, HALO_COLOUR);
  fill(image, width, height, x - 1, y, x + 1, y + rise + 1, HALO_COLOUR);
  fill(image, width, height, end - 1, y, end + 1, y + rise + 1, HALO_COLOUR);
  fill(image, width, height, x, y, end, y + 1, TEXT_COLOUR);
  fill(image, width, height, x, y, x, y + rise, TEXT_COLOUR);
  fill(image, width, height, end, y, end, y + rise, TEXT_COLOUR);
  if (!painter.isValid()) return;
  char text[32];
  snprintf(text, sizeof(text), "%g mm", mm);
  painter.paintAnchored(image, width, height, text, end + pixels / 2 + 2, y + 1, 0.0f,
                        TEXT_COLOUR);
}

} // namespace orvane_tools
