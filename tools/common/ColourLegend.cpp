/*
 * Paints a vertical colour bar with ticks and labels into an image of four bytes a pixel, and
 * works out the width this takes. getWidth and paint both start with update, which rebuilds the
 * bar's rows, ticks and label width when the window, image height or text size has changed. The
 * scene and options are held by reference, so they must outlive the legend.
 */
#include "ColourLegend.h"
#include "NumberText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orvane_tools {

namespace {

const uint8_t LABEL_COLOUR[3] = { 255, 255, 160 };
const uint8_t FRAME_COLOUR[3] = { 96, 96, 96 };
// Between labels, in text heights.
const double LABEL_GAP = 1.3;

// A multiple of a round step, with as many decimals as the step has.
std::string
step_text(double value, double step)
{
  // A step of 0.05 has a logarithm of about -1.3, whose floor -2 gives two decimals; a step of 20
  // gives none. The small addend keeps an exact power of ten from falling to the next floor.
  const int decimals = std::max(0, -int(std::floor(std::log10(step) + 1e-9)));
  // Also turns a negative zero, which ceil can produce in ticks, into a plain 0 so that no "-0" is
  // printed.
  if (std::fabs(value) < step * 1e-6) value = 0.0;
  char text[32];
  snprintf(text, sizeof(text), "%.*f", decimals, value);
  return text;
}

// 1, 2 or 5 times a power of ten, the least at least `raw`.
double
round_step(double raw)
{
  // For raw 23 the power is 10 and the candidates are 10, 20 and 50, so 50 is returned; for raw 70
  // none is enough and the result is 100.
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double factor : { 1.0, 2.0, 5.0 }) {
    if (factor * power >= raw * (1.0 - 1e-9)) return factor * power;
  }
  return 10.0 * power;
}

uint8_t
to_byte(float value)
{
  return uint8_t(std::lround(std::max(0.0f, std::min(1.0f, value)) * 255.0f));
}

} // namespace

ColourLegend::ColourLegend(const LoadedScene & scene, const Options & options)
  : scene(scene), options(options)
{
}

std::string
ColourLegend::valueText(double value, double span)
{
  if (std::fabs(value) < span * 1e-9) value = 0.0;
  return numberText(value);
}

std::vector<LegendTick>
ColourLegend::ticks(double low, double high, double gap)
{
  const double span = high - low;
  std::vector<LegendTick> ticks = { { low, valueText(low, span) } };
  const double step = round_step(span / 5.0);
  // Counting whole steps avoids adding up rounding errors. For a window of 3 to 47 the step is 10;
  // with a gap of 0.2, or 8.8 in value, 10 and 40 are dropped as too near the ends, while 20 and
  // 30 stay.
  for (double k = std::ceil(low / step); k * step < high; k++) {
    const double value = k * step;
    if (value - ticks.back().value < gap * span || high - value < gap * span) continue;
    ticks.push_back({ value, step_text(value, step) });
  }
  ticks.push_back({ high, valueText(high, span) });
  return ticks;
}

// Rows from the image's bottom: below the middle, where a slice's side
// letter stands; the whole side when the image is too low for that.
void
ColourLegend::placeBar(int height)
{
  // With 12-pixel text and a height of 200 the bar runs from row 14 to 82. At a height of 60 the
  // half-height bar would end at row 12, so the top moves to 45.
  this->bottom = this->pixels + 2;
  this->top = height / 2 - 3 * this->pixels / 2;
  if (this->top - this->bottom < 2 * this->pixels) this->top = height - this->pixels - 3;
  // Keeps at least one row between the ends, since the tick gap and the row-to-colour mapping
  // divide by their difference.
  this->top = std::max(this->top, this->bottom + 1);
}

void
ColourLegend::update(int height, TextPainter & painter)
{
  double low = 0.0, high = 1.0;
  if (this->options.composition != Composition::SUM) this->scene.look->getShownWindow(low, high);
  if (low == this->low && high == this->high && height == this->height &&
      painter.getPixels() == this->pixels) {
    return;
  }
  // The order matters from here: placeBar reads the text size, and the tick gap needs the bar's
  // rows.
  this->pixels = painter.getPixels();
  this->low = low;
  this->high = high;
  this->height = height;
  this->placeBar(height);
  // The gap goes from pixels to a share of the bar: 12-pixel text on 68 rows gives 15.6 / 68,
  // about 0.23.
  this->shown = ticks(low, high, LABEL_GAP * this->pixels / double(this->top - this->bottom));
  // The highest value names the unit.
  const std::string & unit = this->scene.fileinfo.valueunit;
  // Appended before the labels are measured, so the width reported by getWidth includes the unit.
  if (!unit.empty() && this->options.composition != Composition::SUM) {
    this->shown.back().text += " " + unit;
  }
  this->labelwidth = 0;
  for (const LegendTick & tick : this->shown) {
    int textwidth = 0, textheight = 0;
    if (painter.isValid()) painter.measure(tick.text, textwidth, textheight);
    this->labelwidth = std::max(this->labelwidth, textwidth);
  }
}

int
ColourLegend::getWidth(int height, TextPainter & painter)
{
  this->update(height, painter);
  // One text size is the margin to the image's side and one is the bar itself, matching where
  // paint puts x0.
  return 2 * this->pixels + this->tickLength() + this->labelGap() + this->labelwidth + 2;
}

void
ColourLegend::paintBar(std::vector<uint8_t> & image, int width, int x0, int y0, int y1) const
{
  const VolumeLook & look = *this->scene.look;
  // The loops run one pixel beyond the bar on each side to draw the frame. The first and last
  // inner rows map exactly to the first and last colour entries.
  for (int y = y0 - 1; y <= y1 + 1; y++) {
    const bool frame = y < y0 || y > y1;
    const int entry = frame ? 0 : int(std::lround(double(y - y0) / double(y1 - y0) *
                                                 double(COLORMAP_ENTRIES - 1)));
    const SbVec3f colour = look.mapColour(entry);
    for (int x = x0 - 1; x <= x0 + this->pixels; x++) {
      uint8_t * pixel = &image[(size_t(y) * size_t(width) + size_t(x)) * 4];
      const bool edge = frame || x < x0 || x == x0 + this->pixels;
      for (int c = 0; c < 3; c++) pixel[c] = edge ? FRAME_COLOUR[c] : to_byte(colour[c]);
    }
  }
}

void
ColourLegend::paint(std::vector<uint8_t> & image, int width, int height, bool left,
                    TextPainter & painter)
{
  this->update(height, painter);
  const int x0 = left ? this->pixels : width - 2 * this->pixels;
  // paintBar writes without bounds checks, so nothing is drawn unless the bar and its frame fit in
  // the image.
  if (x0 < 1 || x0 + this->pixels >= width || this->top + 1 >= height) return;
  this->paintBar(image, width, x0, this->bottom, this->top);
  // Ticks and labels on the bar's inner side.
  const int edge = left ? x0 + this->pixels : x0 - 1;
  const int inwards = left ? 1 : -1;
  const int labelx = edge + inwards * (this->tickLength() + this->labelGap());
  for (const LegendTick & tick : this->shown) {
    // The window maps linearly onto the rows: in a window of 0 to 100 on rows 14 to 82, the value
    // 50 lands on row 48.
    const float y = float(this->bottom) +
      float((tick.value - this->low) / (this->high - this->low)) * float(this->top - this->bottom);
    TextPainter::paintLine(image, width, height, float(edge), y,
                           float(edge + inwards * this->tickLength()), y, LABEL_COLOUR);
    if (painter.isValid()) {
      painter.paintAnchored(image, width, height, tick.text, labelx, int(std::lround(y)),
                            left ? 0.0f : 1.0f, LABEL_COLOUR);
    }
  }
}

} // namespace orvane_tools
