/*
 * Turns the file type that stat() reports into words for an error message.
 */
#include "InputFile.h"

#include <sys/stat.h>

namespace orvane_tools {

const char *
nonRegularFileKind(const std::string & path)
{
  struct stat buf;
  // stat() follows symbolic links, so a link to a regular file passes.
  if (stat(path.c_str(), &buf) != 0 || S_ISREG(buf.st_mode)) return NULL;
  if (S_ISDIR(buf.st_mode)) return "a directory";
  if (S_ISFIFO(buf.st_mode)) return "a FIFO";
  if (S_ISCHR(buf.st_mode)) return "a character device";
  if (S_ISBLK(buf.st_mode)) return "a block device";
  if (S_ISSOCK(buf.st_mode)) return "a socket";
  return "not a regular file";
}

} // namespace orvane_tools
