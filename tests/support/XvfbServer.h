#ifndef ORVANE_TEST_XVFBSERVER_H
#define ORVANE_TEST_XVFBSERVER_H

// A virtual X display for the tests of the viewer, started by the test
// itself (CI has no display) on a free display number that the server
// chooses, and stopped at destruction.

#include <string>

#include <sys/types.h>

namespace orvane_test {

class XvfbServer {
public:
  // Waits at most `timeoutseconds` for the server to be ready.
  explicit XvfbServer(int timeoutseconds = 30);
  ~XvfbServer();
  XvfbServer(const XvfbServer &) = delete;
  XvfbServer & operator=(const XvfbServer &) = delete;

  bool isRunning(void) const { return this->pid > 0 && !this->display.empty(); }
  // ":N", for DISPLAY; empty when the server did not start.
  const std::string & getDisplay(void) const { return this->display; }
  const std::string & getError(void) const { return this->error; }

private:
  void stop(void);

  pid_t pid = -1;
  std::string display;
  std::string error;
};

} // namespace orvane_test

#endif // !ORVANE_TEST_XVFBSERVER_H
