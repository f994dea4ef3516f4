#include "HistogramBar.h"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QPainter>

namespace orvane_view {

namespace {

const int VALUES = 256;
const int MAP_HEIGHT = 16;       // the colour-map strip under the histogram
const int EDGE_GRAB = 5;         // pixels from a window edge that grab it

} // namespace

HistogramBar::HistogramBar(QWidget * parent)
  : QWidget(parent), logcounts(VALUES, 0.0), colours(VALUES, Qt::black)
{
  this->setMinimumSize(VALUES, 80);
  this->setMouseTracking(false);
}

QSize
HistogramBar::sizeHint(void) const
{
  return QSize(VALUES + 2, 120);
}

void
HistogramBar::setHistogram(const std::vector<double> & counts)
{
  double largest = 0.0;
  for (int v = 0; v < VALUES && v < int(counts.size()); v++) {
    this->logcounts[size_t(v)] = std::log1p(counts[size_t(v)]);
    largest = std::max(largest, this->logcounts[size_t(v)]);
  }
  if (largest > 0.0) for (double & count : this->logcounts) count /= largest;
  this->update();
}

void
HistogramBar::setColours(const std::vector<QColor> & colours)
{
  if (colours.size() == size_t(VALUES)) this->colours = colours;
  this->update();
}

void
HistogramBar::setWindow(int low, int high)
{
  this->low = low;
  this->high = high;
  this->update();
}

int
HistogramBar::xOf(int value) const
{
  return int(std::lround((value + 0.5) * this->width() / double(VALUES)));
}

int
HistogramBar::valueAt(int x) const
{
  return std::max(0, std::min(VALUES - 1, int(x * double(VALUES) / this->width())));
}

void
HistogramBar::paintEvent(QPaintEvent *)
{
  QPainter painter(this);
  const int w = this->width(), h = this->height();
  const int barheight = h - MAP_HEIGHT;
  painter.fillRect(this->rect(), QColor(32, 32, 32));
  for (int v = 0; v < VALUES; v++) {
    const int x0 = v * w / VALUES, x1 = (v + 1) * w / VALUES;
    const int bar = int(this->logcounts[size_t(v)] * (barheight - 2));
    const bool inside = v >= this->low && v <= this->high;
    painter.fillRect(x0, barheight - bar, std::max(1, x1 - x0), bar,
                     inside ? QColor(200, 200, 200) : QColor(110, 110, 110));
    painter.fillRect(x0, barheight, std::max(1, x1 - x0), MAP_HEIGHT, this->colours[size_t(v)]);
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
  if (std::abs(x - this->xOf(this->low)) <= EDGE_GRAB) this->drag = Drag::LOW;
  else if (std::abs(x - this->xOf(this->high)) <= EDGE_GRAB) this->drag = Drag::HIGH;
  else if (x > this->xOf(this->low) && x < this->xOf(this->high)) this->drag = Drag::BOTH;
  else return;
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
    const int low = std::max(0, std::min(VALUES - 1 - width, this->lowstart + value - this->dragstart));
    this->moveTo(low, low + width);
    break;
  }
  case Drag::NONE: break;
  }
}

void
HistogramBar::mouseReleaseEvent(QMouseEvent *)
{
  this->drag = Drag::NONE;
}

void
HistogramBar::moveTo(int low, int high)
{
  if (low == this->low && high == this->high) return;
  this->setWindow(low, high);
  emit this->windowChanged(low, high);
}

} // namespace orvane_view
