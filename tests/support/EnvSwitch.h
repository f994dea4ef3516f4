#ifndef ORVANE_TEST_ENVSWITCH_H
#define ORVANE_TEST_ENVSWITCH_H

// What EnvTests.cmake set for this run of a test program.

#include <cstdlib>

namespace orvane_test {

// Whether the switch is set to an integer above 0, as the library reads
// its switches.
inline bool
switchOn(const char * name)
{
  const char * value = getenv(name);
  return value != NULL && std::atoi(value) > 0;
}

} // namespace orvane_test

#endif // !ORVANE_TEST_ENVSWITCH_H
