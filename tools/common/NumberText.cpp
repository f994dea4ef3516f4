/*
 * Turns text into a bounded finite double and a double into short text.
 */
#include "NumberText.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace orvane_tools {

bool
parseFiniteNumber(const std::string & text, double limit, double & value)
{
  if (text.empty()) return false;
  errno = 0;
  char * end = nullptr;
  value = strtod(text.c_str(), &end);
  // Trailing characters, "inf" and a range error such as "1e999" are refused.
  return errno == 0 && *end == '\0' && std::isfinite(value) && std::fabs(value) <= limit;
}

std::string
numberText(double value)
{
  char text[32];
  snprintf(text, sizeof(text), "%.6g", value);
  return text;
}

} // namespace orvane_tools
