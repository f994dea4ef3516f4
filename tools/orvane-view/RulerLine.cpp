/*
 * Measures the distance between two clicked world points, paints it over a frame's pixels and
 * writes it as an Inventor file. Clicks enter through place(), which stores the point and the view
 * it came from; paint() draws for that view alone and projects the stored points anew each time,
 * so the line follows the camera. The count of ends steers it: none paints nothing, one a short
 * mark, two the line with its length, and only two can be reported or written.
 */
#include "RulerLine.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <Inventor/SbViewVolume.h>

namespace orvane_view {

using orvane_tools::TextPainter;

namespace {

const uint8_t RULER_COLOUR[3] = { 80, 255, 255 };
// The text's height against the frame's, and its least.
const int HEIGHT_DIVISOR = 24;
const int LEAST_PIXELS = 11;

} // namespace

void
RulerLine::setOn(bool on)
{
  this->on = on;
  this->ends = 0;
  if (this->changecallback) this->changecallback();
}

void
RulerLine::setChangeCallback(std::function<void(void)> callback)
{
  this->changecallback = std::move(callback);
}

void
RulerLine::setCallback(std::function<void(const std::string & text)> callback)
{
  this->callback = std::move(callback);
}

void
RulerLine::place(const SbVec3f & world, const void * owner)
{
  // Resetting before the store keeps the index below at 0 or 1: after two ends, the next click
  // goes to points[0] and leaves ends at 1.
  if (this->ends == 2 || owner != this->owner) this->ends = 0;
  this->owner = owner;
  this->points[this->ends++] = world;
  if (this->changecallback) this->changecallback();
  if (this->ends == 2 && this->callback) this->callback("ruler: " + this->text());
}

double
RulerLine::getLength(void) const
{
  return this->ends == 2 ? double((this->points[1] - this->points[0]).length()) : -1.0;
}

std::string
RulerLine::text(void) const
{
  char text[64];
  snprintf(text, sizeof(text), "%.1f %s", this->getLength(), this->mm ? "mm" : "units");
  return text;
}

void
RulerLine::paint(std::vector<uint8_t> & image, int width, int height, const SbViewVolume & volume,
                 const void * owner)
{
  if (!this->on || this->ends == 0 || owner != this->owner) return;
  // The text's size is given when the painter is made, so another frame height needs another
  // painter: 480 rows give 480 / 24 = 20 pixels, 200 give 8, raised to 11.
  if (!this->painter || this->painterheight != height) {
    this->painter.reset(new TextPainter(std::max(LEAST_PIXELS, height / HEIGHT_DIVISOR)));
    this->painterheight = height;
  }
  SbVec3f ends[2];
  for (int end = 0; end < this->ends; end++) {
    // The projection runs from 0 to 1 across the view, so 0.25 on a frame 800 wide becomes pixel
    // 200.
    volume.projectToScreen(this->points[end], ends[end]);
    ends[end][0] *= float(width);
    ends[end][1] *= float(height);
  }
  if (this->ends == 1) {
    TextPainter::paintLine(image, width, height, ends[0][0] - 3, ends[0][1], ends[0][0] + 3, ends[0][1],
                           RULER_COLOUR);
    return;
  }
  TextPainter::paintLine(image, width, height, ends[0][0], ends[0][1], ends[1][0], ends[1][1], RULER_COLOUR);
  if (this->painter->isValid()) {
    this->painter->paintCentred(image, width, height, this->text(), int((ends[0][0] + ends[1][0]) / 2.0f),
                                int((ends[0][1] + ends[1][1]) / 2.0f) + height / HEIGHT_DIVISOR, RULER_COLOUR);
  }
}

bool
RulerLine::write(const std::string & file, std::string & error) const
{
  if (this->ends < 2) {
    error = "no ruler line: click two points with the ruler on";
    return false;
  }
  FILE * out = fopen(file.c_str(), "w");
  if (!out) {
    error = strerror(errno);
    return false;
  }
  fprintf(out, "#Inventor V2.1 ascii\n\n# orvane-view ruler: %s%s\n", this->text().c_str(),
          this->mm ? " (points in patient RAS mm)" : "");
  fprintf(out, "Separator {\n  Coordinate3 {\n    point [ %.4f %.4f %.4f,\n            %.4f %.4f %.4f ]\n"
               "  }\n  LineSet { numVertices 2 }\n}\n",
          this->points[0][0], this->points[0][1], this->points[0][2],
          this->points[1][0], this->points[1][1], this->points[1][2]);
  // Buffered output may fail only when it is flushed, as on a full disk, so success waits for the
  // close.
  if (fclose(out) != 0) {
    error = strerror(errno);
    return false;
  }
  return true;
}

} // namespace orvane_view
