#ifndef ORVANE_TOOLS_NUMBERTEXT_H
#define ORVANE_TOOLS_NUMBERTEXT_H

// A number of the command line as text: the whole text one finite
// number within -limit to limit, or false.

#include <string>

namespace orvane_tools {

bool parseFiniteNumber(const std::string & text, double limit, double & value);

} // namespace orvane_tools

#endif // !ORVANE_TOOLS_NUMBERTEXT_H
