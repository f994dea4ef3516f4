#ifndef ORVANE_TOOLS_NUMBERTEXT_H
#define ORVANE_TOOLS_NUMBERTEXT_H

// Numbers as text: reading one of the command line, and writing one as
// the tools' messages and --stats show it.

#include <string>

namespace orvane_tools {

// The whole text one finite number within -limit to limit, or false.
bool parseFiniteNumber(const std::string & text, double limit, double & value);

// At most 6 significant digits.
std::string numberText(double value);

} // namespace orvane_tools

#endif // !ORVANE_TOOLS_NUMBERTEXT_H
