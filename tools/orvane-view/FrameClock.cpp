/*
 * Keeps the latest frames in a ring and turns them into the read-out's text. add() alone changes
 * the state: it starts a new run when the kind of frame changes, stores the frame and drops those
 * too old. The const methods then read that run through at(), which counts back from the newest
 * frame.
 */
#include "FrameClock.h"

#include <cassert>
#include <cstdio>

namespace orvane_view {

const FrameClock::Frame &
FrameClock::at(int age) const
{
  assert(age >= 0 && age < this->count);
  // RECENT_FRAMES is added so that a frame from before the ring's wrap gets no negative index:
  // with newest 1 and age 3, (1 - 3 + 32) % 32 is 30.
  return this->frames[size_t((this->newest - age + RECENT_FRAMES) % RECENT_FRAMES)];
}

void
FrameClock::add(double end, double seconds, bool interactive)
{
  if (this->count > 0 && interactive != this->interactive) this->count = 0;
  this->interactive = interactive;
  this->newest = (this->newest + 1) % RECENT_FRAMES;
  this->frames[size_t(this->newest)] = Frame{ end, seconds };
  if (this->count < RECENT_FRAMES) this->count++;
  // Frames older than the recent span leave the run.
  while (this->count > 1 && end - this->at(this->count - 1).end > RECENT_SECONDS) this->count--;
}

double
FrameClock::getMeanSeconds(void) const
{
  if (this->count == 0) return 0.0;
  double sum = 0.0;
  for (int age = 0; age < this->count; age++) sum += this->at(age).seconds;
  return sum / double(this->count);
}

double
FrameClock::getRate(void) const
{
  if (!this->interactive || this->count < 2) return 0.0;
  // The span opens at the oldest frame's end, so that frame is not counted in it: three frames
  // ending at 0.0, 0.1 and 0.2 give 2 / 0.2, or 10 per second.
  const double span = this->at(0).end - this->at(this->count - 1).end;
  return span > 0.0 ? double(this->count - 1) / span : 0.0;
}

std::string
FrameClock::text(int divisor) const
{
  if (this->count == 0) return "";
  char line[96];
  const int written = snprintf(line, sizeof(line), "%.1f ms/frame", this->getMeanSeconds() * 1000.0);
  std::string shown(line, size_t(written));
  if (!this->interactive) return shown;
  const double rate = this->getRate();
  if (rate > 0.0) {
    snprintf(line, sizeof(line), ", %.1f fps", rate);
    shown += line;
  }
  if (divisor > 1) {
    snprintf(line, sizeof(line), " at 1/%d size", divisor);
    shown += line;
  }
  return shown;
}

} // namespace orvane_view
