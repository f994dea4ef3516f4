#ifndef ORVANE_VIEW_RULERLINE_H
#define ORVANE_VIEW_RULERLINE_H

// The viewer's ruler (F8): a line between two points clicked on a view,
// in world coordinates (patient mm for a file in patient space), drawn
// with its length on the frames of the view it was clicked on. The 3D
// view and the MPR layout's slices share one.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <Inventor/SbVec3f.h>

#include "TextPainter.h"

class SbViewVolume;

namespace orvane_view {

class RulerLine {
public:
  // Turning it on or off clears the line.
  void setOn(bool on);
  bool isOn(void) const { return this->on; }
  // Whether the world's units are mm (the scene lies in patient space).
  void setMillimetres(bool mm) { this->mm = mm; }
  // Told "ruler: LENGTH UNIT" whenever a line is complete.
  void setCallback(std::function<void(const std::string & text)> callback);
  // Told whenever the line changes: the views that drew it draw again
  // (a line clicked on one view goes from another's frames).
  void setChangeCallback(std::function<void(void)> callback);

  // Sets the next end at `world`, clicked on the view `owner`; a third
  // click, or one on another view, starts a new line.
  void place(const SbVec3f & world, const void * owner);
  // The line's length; negative until two ends are set.
  double getLength(void) const;
  // "LENGTH mm", or "LENGTH units" outside patient space.
  std::string text(void) const;

  // Paints the line (or its first end) on a frame of `owner` seen
  // through `volume`, its length beside its middle; nothing on another's.
  void paint(std::vector<uint8_t> & image, int width, int height, const SbViewVolume & volume,
             const void * owner);
  // Writes the line as an Inventor file (a Coordinate3 and a LineSet in
  // world coordinates, its length in a comment); false with the cause.
  bool write(const std::string & file, std::string & error) const;

private:
  bool on = false;
  bool mm = false;
  int ends = 0;                    // set so far: 0, 1 or 2
  SbVec3f points[2];
  const void * owner = nullptr;    // the view clicked on
  std::unique_ptr<orvane_tools::TextPainter> painter;
  int painterheight = 0;
  std::function<void(const std::string &)> callback;
  std::function<void(void)> changecallback;
};

} // namespace orvane_view

#endif // !ORVANE_VIEW_RULERLINE_H
