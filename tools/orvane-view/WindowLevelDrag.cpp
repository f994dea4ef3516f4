/*
 * Turns a right-button drag into a new value window on the panel. handle() routes the events: the
 * press makes begin() record the pointer and the window's width and level in the file's units, and
 * the moves and the release go through moveTo() to windowAt(), which works from that recorded
 * start. Nothing accumulates from move to move, so rounding does not build up. The histogram's
 * ends are stored values, so slope and intercept convert them on the way in and back on the way
 * out.
 */
#include "WindowLevelDrag.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <Inventor/events/SoLocation2Event.h>
#include <Inventor/events/SoMouseButtonEvent.h>

#include "HistogramBar.h"
#include "TransferPanel.h"

using orvane_tools::LoadedScene;

namespace {

// SoQt gives the right mouse button as BUTTON2 (the middle one as BUTTON3).
const SoMouseButtonEvent::Button RIGHT_BUTTON = SoMouseButtonEvent::BUTTON2;

} // namespace

namespace orvane_view {

WindowLevelDrag::WindowLevelDrag(TransferPanel * panel)
  : panel(panel)
{
}

void
WindowLevelDrag::setTextCallback(std::function<void(const std::string & text)> callback)
{
  this->textcallback = std::move(callback);
}

std::string
WindowLevelDrag::text(double width, double level)
{
  char text[96];
  snprintf(text, sizeof(text), "window width %.6g, level %.6g", width, level);
  return text;
}

bool
WindowLevelDrag::handle(const SoEvent * event)
{
  const SoType button = SoMouseButtonEvent::getClassTypeId();
  if (SoMouseButtonEvent::isButtonPressEvent(event, RIGHT_BUTTON)) {
    return this->begin(event->getPosition());
  }
  if (!this->dragging) return false;
  if (SoMouseButtonEvent::isButtonReleaseEvent(event, RIGHT_BUTTON)) {
    // Cleared before the last move, so isDragging() is already false while the panel and the text
    // callback run.
    this->dragging = false;
    this->moveTo(event->getPosition(), true);
    return true;
  }
  if (event->isOfType(SoLocation2Event::getClassTypeId())) {
    this->moveTo(event->getPosition(), false);
    return true;
  }
  // The other buttons wait for the drag's end.
  return event->isOfType(button);
}

bool
WindowLevelDrag::begin(const SbVec2s & position)
{
  const ShownScene * shown = this->panel->getScene();
  if (!shown) return false;
  const double slope = shown->scene.valueslope, intercept = shown->scene.valueintercept;
  const HistogramBar * bar = this->panel->getHistogram();
  const double low = bar->getLow() * slope + intercept, high = bar->getHigh() * slope + intercept;
  // With a negative slope the lower stored value is the higher file value, so the difference can
  // be negative.
  this->startwidth = std::fabs(high - low);
  this->startlevel = (low + high) / 2.0;
  this->start = position;
  this->dragging = true;
  return true;
}

bool
WindowLevelDrag::windowAt(const SbVec2s & moved, int & low, int & high) const
{
  const ShownScene * shown = this->panel->getScene();
  if (!shown) return false;
  const double slope = shown->scene.valueslope, intercept = shown->scene.valueintercept;
  const HistogramBar * bar = this->panel->getHistogram();
  const int first = bar->getFirst(), last = bar->getLast();
  // The file's units per pixel.
  const double step = double(last - first) * std::fabs(slope) / double(PIXELS_PER_SPAN);
  // With values from 0 to 4096 and a slope of 1 a pixel is worth 8, so 10 pixels to the right
  // widen the window by 80. However far left the drag goes, the width stays at least one stored
  // step.
  const double width = std::max(std::fabs(slope), this->startwidth + double(moved[0]) * step);
  const double level = this->startlevel + double(moved[1]) * step;
  // Back to stored values, kept within the panel's span and one apart.
  const double ends[2] = { (level - width / 2.0 - intercept) / slope,
                           (level + width / 2.0 - intercept) / slope };
  low = int(std::lround(std::min(ends[0], ends[1])));
  high = int(std::lround(std::max(ends[0], ends[1])));
  // low stops at last - 1 to leave room for high: in a span of 0 to 100, ends of 110 and 130
  // become 99 and 100.
  low = std::max(first, std::min(last - 1, low));
  high = std::max(low + 1, std::min(last, high));
  return true;
}

void
WindowLevelDrag::moveTo(const SbVec2s & position, bool released)
{
  int low = 0, high = 0;
  const SbVec2s moved(short(position[0] - this->start[0]), short(position[1] - this->start[1]));
  if (!this->windowAt(moved, low, high)) return;
  if (released) this->panel->releaseWindow(low, high);
  else this->panel->moveWindow(low, high);
  // The window as it came out, within the panel's span.
  const LoadedScene & scene = this->panel->getScene()->scene;
  const double slope = scene.valueslope, intercept = scene.valueintercept;
  if (this->textcallback) {
    this->textcallback(text(std::fabs(double(high - low) * slope),
                            double(low + high) / 2.0 * slope + intercept));
  }
}

} // namespace orvane_view
