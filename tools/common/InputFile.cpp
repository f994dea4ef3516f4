/*
 * Opens a path as a stdio stream, PyxOpenFile judging what was opened and giving up its descriptor
 * only once fdopen() succeeds.
 */
#include "InputFile.h"

#include <cerrno>

#include "DarezoZid/readers/PyxOpenFile.h"

namespace orvane_tools {

FILE *
openRegularFile(const std::string & path, const char *& kind)
{
  PyxOpenFile opened(path.c_str());
  kind = opened.kind();
  if (!opened.isOpen()) {
    errno = opened.error();
    return NULL;
  }
  FILE * file = fdopen(opened.descriptor(), "rb");
  if (file) opened.release();
  return file;
}

} // namespace orvane_tools
