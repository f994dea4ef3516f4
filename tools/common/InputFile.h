#ifndef ORVANE_TOOLS_INPUTFILE_H
#define ORVANE_TOOLS_INPUTFILE_H

// What an input path names, checked as the tools open it: opening a
// FIFO waits for a writer, and a device or a directory holds no scene
// or volume.

#include <cstdio>
#include <string>

namespace orvane_tools {

// path opened for reading when it is a regular file, judged by what was
// opened, so that a file swapped for a FIFO after a check cannot make
// the open wait; otherwise NULL, with kind "a directory", "a FIFO", "a
// character device" and so on when path is something else (NULL when
// it cannot be opened at all: errno says why).
FILE * openRegularFile(const std::string & path, const char *& kind);

} // namespace orvane_tools

#endif // !ORVANE_TOOLS_INPUTFILE_H
