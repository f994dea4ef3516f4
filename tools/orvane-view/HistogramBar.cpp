/*
 * Draws the histogram, the colour strip and the window's two edges, and turns left-button drags
 * into new windows. A press picks what is dragged and notes where it began, each move works out a
 * window and passes it to moveTo(), and the release ends the drag. setWindow() stores and repaints
 * without a signal, so a caller that sets the window hears nothing back; moveTo() is where
 * windowChanged() comes from. Painting and dragging share xOf(), so an edge is grabbed where it is
 * drawn.
 */
#include "HistogramBar.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include <QMouseEvent>
#include <QPainter>

namespace orvane_view {

namespace {

const int MAP_HEIGHT = 16;       // the colour-map strip under the histogram
const int EDGE_GRAB = 5;         // pixels from a window edge that grab it

} // namespace

// The header gives the value; this definition gives the constant the storage it needs if it is
// ever bound to a reference.
const int HistogramBar::BINS;

HistogramBar::HistogramBar(QWidget * parent)
  : QWidget(parent), logcounts(BINS, 0.0), colours(BINS, Qt::black)
{
  this->setMinimumSize(BINS, 80);
  this->setMouseTracking(false);
}

QSize
HistogramBar::sizeHint(void) const
{
  return QSize(BINS + 2, 120);
}

void
HistogramBar::setRange(int first, int last)
{
  assert(first < last);
  this->first = first;
  this->last = last;
  // The old window is pulled into the new range with at least one value between its edges: 300 to
  // 400 put into 0 to 255 becomes 254 to 255.
  this->setWindow(std::max(first, std::min(last - 1, this->low)),
                  std::max(first + 1, std::min(last, this->high)));
}

void
HistogramBar::setHistogram(const std::vector<double> & counts)
{
  double largest = 0.0;
  for (int bin = 0; bin < BINS; bin++) {
    // log1p keeps an empty bin at 0, where a plain log would give minus infinity. Bins past the
    // end of a short `counts` are empty.
    this->logcounts[size_t(bin)] = bin < int(counts.size()) ? std::log1p(counts[size_t(bin)]) : 0.0;
    largest = std::max(largest, this->logcounts[size_t(bin)]);
  }
  if (largest > 0.0) for (double & count : this->logcounts) count /= largest;
  this->update();
}

void
HistogramBar::setColours(const std::vector<QColor> & colours)
{
  if (colours.size() == size_t(BINS)) this->colours = colours;
  this->update();
}

void
HistogramBar::setWindow(int low, int high)
{
  assert(this->first <= low && low < high && high <= this->last);
  this->low = low;
  this->high = high;
  this->update();
}

// The bins share the span of values evenly; for 8-bit data over 0 to
// 255 each bin is one value.
double
HistogramBar::binStart(int bin) const
{
  // `last` belongs to the range, hence the + 1: 0 to 1023 is 1024 values, 4 to a bin.
  return this->first + double(bin) * (this->last - this->first + 1) / BINS;
}

double
HistogramBar::binCentre(int bin) const
{
  // The bin's last whole value is one below the next bin's start: over 0 to 1023, bin 1 holds 4 to
  // 7 and its middle is (4 + 8 - 1) / 2 = 5.5.
  return (this->binStart(bin) + this->binStart(bin + 1) - 1.0) / 2.0;
}

int
HistogramBar::binOf(double value) const
{
  const int bin = int(std::floor((value - this->first) * BINS / (this->last - this->first + 1)));
  return std::max(0, std::min(BINS - 1, bin));
}

int
HistogramBar::xOf(int value) const
{
  const double span = this->last - this->first + 1;
  // The half puts the line in the middle of the value's pixels, so valueAt() gives the value back:
  // at 512 pixels over 0 to 255, value 10 is at 21, and 21 maps to 10.
  return int(std::lround((value - this->first + 0.5) * this->width() / span));
}

int
HistogramBar::valueAt(int x) const
{
  const double span = this->last - this->first + 1;
  const int value = this->first + int(std::floor(x * span / this->width()));
  // During a drag the pointer can leave the widget, which gives an x below 0 or past the width.
  return std::max(this->first, std::min(this->last, value));
}

void
HistogramBar::paintEvent(QPaintEvent *)
{
  QPainter painter(this);
  const int w = this->width(), h = this->height();
  const int barheight = h - MAP_HEIGHT;
  painter.fillRect(this->rect(), QColor(32, 32, 32));
  const int lowbin = this->binOf(this->low), highbin = this->binOf(this->high);
  for (int bin = 0; bin < BINS; bin++) {
    // Edges come from whole-number division, so neighbouring bins leave no gap; in a bar narrower
    // than BINS some bins get no width and are drawn one pixel wide.
    const int x0 = bin * w / BINS, x1 = (bin + 1) * w / BINS;
    const int bar = int(this->logcounts[size_t(bin)] * (barheight - 2));
    const bool inside = bin >= lowbin && bin <= highbin;
    painter.fillRect(x0, barheight - bar, std::max(1, x1 - x0), bar,
                     inside ? QColor(200, 200, 200) : QColor(110, 110, 110));
    painter.fillRect(x0, barheight, std::max(1, x1 - x0), MAP_HEIGHT, this->colours[size_t(bin)]);
  }
  painter.setPen(QPen(QColor(255, 200, 0), 2));
  painter.drawLine(this->xOf(this->low), 0, this->xOf(this->low), h);
  painter.drawLine(this->xOf(this->high), 0, this->xOf(this->high), h);
}

void
HistogramBar::mousePressEvent(QMouseEvent * event)
{
  if (event->button() != Qt::LeftButton) return;
  const int x = event->pos().x();
  // The edges are tried before the inside, the low one first, so it is taken where both are in
  // reach.
  if (std::abs(x - this->xOf(this->low)) <= EDGE_GRAB) this->drag = Drag::LOW;
  else if (std::abs(x - this->xOf(this->high)) <= EDGE_GRAB) this->drag = Drag::HIGH;
  else if (x > this->xOf(this->low) && x < this->xOf(this->high)) this->drag = Drag::BOTH;
  else return;
  this->moved = false;
  this->dragstart = this->valueAt(x);
  this->lowstart = this->low;
  this->highstart = this->high;
}

void
HistogramBar::mouseMoveEvent(QMouseEvent * event)
{
  if (this->drag == Drag::NONE) return;
  const int value = this->valueAt(event->pos().x());
  switch (this->drag) {
  case Drag::LOW: this->moveTo(std::min(value, this->high - 1), this->high); break;
  case Drag::HIGH: this->moveTo(this->low, std::max(value, this->low + 1)); break;
  case Drag::BOTH: {
    const int width = this->highstart - this->lowstart;
    // The window is placed from where the drag began and stopped at the ends with its width kept:
    // 50 to 100 in 0 to 255, grabbed at 60 and pulled to 250, would start at 240 but stops at 205
    // to 255.
    const int low = std::max(this->first, std::min(this->last - width,
                                                   this->lowstart + value - this->dragstart));
    this->moveTo(low, low + width);
    break;
  }
  case Drag::NONE: break;
  }
}

void
HistogramBar::mouseReleaseEvent(QMouseEvent * event)
{
  if (event->button() != Qt::LeftButton || this->drag == Drag::NONE) return;
  this->drag = Drag::NONE;
  if (this->moved) emit this->windowReleased(this->low, this->high);
}

void
HistogramBar::moveTo(int low, int high)
{
  // Moves within one value, or against a limit, change nothing and send no signal; a plain click
  // therefore ends without windowReleased().
  if (low == this->low && high == this->high) return;
  this->moved = true;
  this->setWindow(low, high);
  emit this->windowChanged(low, high);
}

} // namespace orvane_view
