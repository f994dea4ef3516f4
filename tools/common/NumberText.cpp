#include "NumberText.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace orvane_tools {

bool
parseFiniteNumber(const std::string & text, double limit, double & value)
{
  if (text.empty()) return false;
  errno = 0;
  char * end = nullptr;
  value = strtod(text.c_str(), &end);
  return errno == 0 && *end == '\0' && std::isfinite(value) && std::fabs(value) <= limit;
}

} // namespace orvane_tools
