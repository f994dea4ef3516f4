#ifndef ORVANE_TEST_TOOLRUN_H
#define ORVANE_TEST_TOOLRUN_H

// Running a command-line tool in a scratch directory of its own and
// reading the PNG images it writes.

#include <cstdint>
#include <string>
#include <vector>

namespace orvane_test {

struct ToolRun {
  int status = -1;      // exit status; -1 when killed by a signal
  std::string out, err;
};

struct Png {
  bool valid = false;
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;   // top row first
  const uint8_t * at(int x, int y) const { return &this->rgb[(size_t(y) * this->width + x) * 3]; }
};

std::string shellQuoted(const std::string & arg);
std::string readText(const std::string & path);
bool fileExists(const std::string & path);
// A file of the tests' own data folder (tests/data).
std::string testFile(const char * name);
Png readPng(const std::string & path);
size_t countLines(const std::string & text);

// A scratch directory, removed with everything in it at destruction.
class ToolDirectory {
public:
  ToolDirectory(void);
  ~ToolDirectory();
  ToolDirectory(const ToolDirectory &) = delete;
  ToolDirectory & operator=(const ToolDirectory &) = delete;

  bool isValid(void) const { return !this->dir.empty(); }
  std::string path(const std::string & name) const { return this->dir + "/" + name; }

  // Runs executable with args in the directory, without standard input,
  // with the environment's variables and those of `environment`
  // ("NAME=VALUE" each).
  ToolRun run(const std::string & executable, const std::vector<std::string> & args,
              const std::vector<std::string> & environment = {}) const;

private:
  std::string dir;
};

} // namespace orvane_test

#endif // !ORVANE_TEST_TOOLRUN_H
