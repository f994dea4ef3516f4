#ifndef ORVANE_VIEW_DISPLAYCHECK_H
#define ORVANE_VIEW_DISPLAYCHECK_H

// Whether Qt will find a display to open its windows on; without one Qt
// aborts the program while it starts. (Xlib's macros would clash with
// Qt's names: they stay in this file's source.)

#include <string>

namespace orvane_view {

// True on a platform the user chose (QT_QPA_PLATFORM) or when the X
// display of DISPLAY answers; else false with the reason.
bool hasDisplay(std::string & reason);

} // namespace orvane_view

#endif // !ORVANE_VIEW_DISPLAYCHECK_H
