// Frames drawn per path, process-wide; read and written under the
// global render lock like the other process-wide caches.

#include "DarezoZid/nodes/PyxRenderPathCounter.h"

#include <cassert>

namespace {

// One slot per Path value, indexed by the enum itself, so the initialiser follows the order of the
// paths.
unsigned long frames_drawn[PyxRenderPathCounter::PATH_COUNT] = { 0, 0, 0, 0 };
PyxRenderPathCounter::Choice last_choice = { PyxRenderPathCounter::POINTS, -1, 0, 0.0f };

} // namespace

void
PyxRenderPathCounter::count(Path path)
{
  // PATH_COUNT is the array's size, not a path: as an index it would lie one past the end.
  assert(path >= 0 && path < PATH_COUNT);
  frames_drawn[path]++;
}

unsigned long
PyxRenderPathCounter::get(Path path)
{
  assert(path >= 0 && path < PATH_COUNT);
  return frames_drawn[path];
}

void
PyxRenderPathCounter::reset(void)
{
  for (unsigned long & frames : frames_drawn) frames = 0;
  // The same values as at start-up, so lastChoice() cannot tell a reset from a process that has
  // drawn nothing.
  last_choice = Choice{ POINTS, -1, 0, 0.0f };
}

void
PyxRenderPathCounter::choose(const Choice & choice)
{
  assert(choice.path >= 0 && choice.path < PATH_COUNT);
  // Replaces the whole choice and leaves the tally alone; count() is a separate call.
  last_choice = choice;
}

PyxRenderPathCounter::Choice
PyxRenderPathCounter::lastChoice(void)
{
  return last_choice;
}

const char *
PyxRenderPathCounter::getName(Path path)
{
  switch (path) {
  case POINTS: return "points";
  case TEXTURES_2D: return "2D textures";
  case TEXTURES_3D: return "3D textures";
  case RAY_CAST: return "ray casting";
  // Listed without a name of its own, it leaves the switch and gives "unknown", as does a value
  // outside the enum.
  case PATH_COUNT: break;
  }
  return "unknown";
}
