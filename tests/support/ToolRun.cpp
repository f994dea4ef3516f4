/*
 * Runs a command-line tool through the shell in a fresh directory under /tmp and returns its exit
 * status and both output streams as strings. The constructor makes the directory, run() joins
 * quoted words into one command line and reads back the two files the shell redirected into, and
 * the destructor deletes the tree. The free functions quote shell words, load files and decode PNG
 * images, so a test can inspect what the tool left behind.
 */
#include "ToolRun.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <png.h>

namespace orvane_test {

std::string
shellQuoted(const std::string & arg)
{
  std::string quoted = "'";
  for (char c : arg) {
    // Nothing can be escaped inside single quotes, so the string is closed, an escaped quote added
    // and the string reopened: it's becomes 'it'\''s'.
    if (c == '\'') quoted += "'\\''";
    else quoted += c;
  }
  return quoted + "'";
}

std::string
readText(const std::string & path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

bool
fileExists(const std::string & path)
{
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

std::string
testFile(const char * name)
{
  const char * dir = getenv("ORVANE_TEST_FILES");
  return std::string(dir ? dir : ".") + "/" + name;
}

Png
readPng(const std::string & path)
{
  Png png;
  png_image image;
  memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  // A file that cannot be opened or decoded gives a Png whose valid is still false.
  if (!png_image_begin_read_from_file(&image, path.c_str())) return png;
  image.format = PNG_FORMAT_RGB;
  png.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, NULL, png.rgb.data(), 0, NULL)) {
    png_image_free(&image);
    return png;
  }
  png.valid = true;
  png.width = int(image.width);
  png.height = int(image.height);
  return png;
}

size_t
countLines(const std::string & text)
{
  size_t lines = 0;
  // Counts newlines, so an unterminated last line is left out: "a\nb" gives 1.
  for (char c : text) lines += (c == '\n');
  return lines;
}

ToolDirectory::ToolDirectory(void)
{
  char pattern[] = "/tmp/orvane_tool_test.XXXXXX";
  // mkdtemp writes the chosen name over the X's, hence the writable array. On failure dir stays
  // empty, which isValid() reports.
  if (mkdtemp(pattern)) this->dir = pattern;
}

ToolDirectory::~ToolDirectory()
{
  if (this->dir.empty()) return;
  std::string command = "rm -rf " + shellQuoted(this->dir);
  if (system(command.c_str()) != 0) fprintf(stderr, "could not remove %s\n", this->dir.c_str());
}

ToolRun
ToolDirectory::run(const std::string & executable, const std::vector<std::string> & args,
                   const std::vector<std::string> & environment) const
{
  std::string command = "cd " + shellQuoted(this->dir) + " && env";
  // env takes the NAME=VALUE words ahead of the executable and adds them to the inherited
  // environment.
  for (const std::string & variable : environment) command += " " + shellQuoted(variable);
  command += " " + shellQuoted(executable);
  for (const std::string & arg : args) command += " " + shellQuoted(arg);
  // Both files have fixed names in the scratch directory, so a second run overwrites the output of
  // the first.
  command += " > " + shellQuoted(this->path("stdout.txt")) + " 2> " +
    shellQuoted(this->path("stderr.txt")) + " < /dev/null";
  ToolRun result;
  int status = system(command.c_str());
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = readText(this->path("stdout.txt"));
  result.err = readText(this->path("stderr.txt"));
  return result;
}

} // namespace orvane_test
