#ifndef ORVANE_VIEW_FRAMECLOCK_H
#define ORVANE_VIEW_FRAMECLOCK_H

// The frame-time read-out: the time the recent frames took to draw and,
// while the user turns the view or drags an edit, how many of them were
// shown per second. Frames come one at a time when something changes;
// only a run of interactive frames has a rate. A run is the frames of
// one kind (interactive or not) in a row, within the last RECENT_SECONDS
// of the newest.

#include <array>
#include <string>

namespace orvane_view {

class FrameClock {
public:
  static constexpr double RECENT_SECONDS = 1.0;
  static constexpr int RECENT_FRAMES = 32;

  // A frame ended at `end` (seconds on a steady clock, never going back)
  // after `seconds` of drawing; `interactive`: drawn while the user
  // turned the view or dragged an edit.
  void add(double end, double seconds, bool interactive);

  // The frames counted in the read-out: the newest run's recent ones.
  int getCount(void) const { return this->count; }
  // Their mean drawing time; 0 before the first frame.
  double getMeanSeconds(void) const;
  // Frames shown per second over the span from the first one's end to
  // the newest one's; 0 unless the run is interactive and has two.
  double getRate(void) const;
  // "38.2 ms/frame", and for interactive frames ", 24.1 fps", with
  // " at 1/2 size" where they are drawn at 1/divisor of the size.
  std::string text(int divisor) const;

private:
  struct Frame {
    double end = 0.0, seconds = 0.0;
  };
  const Frame & at(int age) const;

  std::array<Frame, RECENT_FRAMES> frames;   // a ring, `newest` the last added
  int newest = -1;
  int count = 0;
  bool interactive = false;
};

} // namespace orvane_view

#endif // !ORVANE_VIEW_FRAMECLOCK_H
