#ifndef ORVANE_VIEW_WINDOWLEVELDRAG_H
#define ORVANE_VIEW_WINDOWLEVELDRAG_H

// The right button's drag in a view, as radiology viewers have it: a
// move to the right widens the window, to the left narrows it; a move
// upwards raises its level (its centre), downwards lowers it; both in
// the file's units (Hounsfield units of a CT). The panel's window
// follows, as after a drag on its histogram: within the window the
// voxels were made with only the colour table changes, beyond it they
// are made again when the button is let go.

#include <functional>
#include <string>

#include <Inventor/SbVec2s.h>

class SoEvent;

namespace orvane_view {

class TransferPanel;

class WindowLevelDrag {
public:
  // A drag across this many pixels changes the width, or the level, by
  // the span of the panel's values.
  static constexpr int PIXELS_PER_SPAN = 512;

  explicit WindowLevelDrag(TransferPanel * panel);

  // Told the window's width and level as the drag moves them.
  void setTextCallback(std::function<void(const std::string & text)> callback);

  // Takes the right button's press, the pointer's moves while it is
  // held and its release (true); leaves every other event (false).
  bool handle(const SoEvent * event);
  bool isDragging(void) const { return this->dragging; }

  // "window width W, level L" in the file's units.
  static std::string text(double width, double level);

private:
  bool begin(const SbVec2s & position);
  // The window `moved` pixels from where the drag began, in stored
  // values (first <= low < high <= last); false without a scene.
  bool windowAt(const SbVec2s & moved, int & low, int & high) const;
  void moveTo(const SbVec2s & position, bool released);

  TransferPanel * panel;
  std::function<void(const std::string &)> textcallback;
  bool dragging = false;
  SbVec2s start;
  double startwidth = 0.0, startlevel = 0.0;   // in the file's units
};

} // namespace orvane_view

#endif // !ORVANE_VIEW_WINDOWLEVELDRAG_H
