/*
 * Tests the X display by connecting and closing again at once; a non-empty QT_QPA_PLATFORM skips
 * the test, and `reason` is written only on failure.
 */
#include "DisplayCheck.h"

#include <cstdlib>

#include <X11/Xlib.h>

namespace orvane_view {

bool
hasDisplay(std::string & reason)
{
  const char * platform = getenv("QT_QPA_PLATFORM");
  if (platform && *platform) return true;
  const char * name = getenv("DISPLAY");
  if (!name || !*name) {
    reason = "DISPLAY is not set";
    return false;
  }
  Display * display = XOpenDisplay(name);
  if (!display) {
    reason = std::string("cannot open the display '") + name + "'";
    return false;
  }
  XCloseDisplay(display);
  return true;
}

} // namespace orvane_view
