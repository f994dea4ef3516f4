#ifndef ORVANE_TEST_STDERRCAPTURE_H
#define ORVANE_TEST_STDERRCAPTURE_H

// Sends what the process writes to its standard error (file descriptor
// 2, so also what C libraries print there themselves) into a temporary
// file while it lives, for tests that a library stays quiet. Messages
// posted through SoDebugError are not among it while a MessageCapture
// holds them.

#include <cstdio>
#include <string>

namespace orvane_test {

class StderrCapture {
public:
  StderrCapture(void);
  ~StderrCapture();
  StderrCapture(const StderrCapture &) = delete;
  StderrCapture & operator=(const StderrCapture &) = delete;

  // Ends the capture (later calls give the same text) and returns what
  // was written meanwhile.
  const std::string & text(void);

private:
  void restore(void);
  FILE * file;
  int saved;
  std::string captured;
};

} // namespace orvane_test

#endif // !ORVANE_TEST_STDERRCAPTURE_H
