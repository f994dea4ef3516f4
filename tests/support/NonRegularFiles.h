#ifndef ORVANE_TEST_NONREGULARFILES_H
#define ORVANE_TEST_NONREGULARFILES_H

// Paths that are not regular files, for the tests that the readers and
// tools refuse them without waiting: a FIFO, a device and a directory.

#include <functional>
#include <string>
#include <vector>

namespace orvane_test {

struct SpecialFile {
  const char * name;   // for the test's messages
  std::string path;
  const char * kind;   // as the library and the tools call it
};

// A FIFO, /dev/zero and a directory, the first and the last made in
// directory (which must exist), each named after name.
std::vector<SpecialFile> specialFiles(const std::string & directory, const std::string & name);

// Runs work in a thread of its own. When it has not returned within
// seconds (an open of the FIFO fifo waiting for a writer, say), opens
// fifo for writing and closes it to let it go on, waits for it, and
// returns false.
bool finishesWithin(double seconds, const std::string & fifo, const std::function<void()> & work);

} // namespace orvane_test

#endif // !ORVANE_TEST_NONREGULARFILES_H
