#ifndef ORVANE_TOOLS_INPUTFILE_H
#define ORVANE_TOOLS_INPUTFILE_H

// What an input path names, checked before the tools open it: opening a
// FIFO waits for a writer, and a device or a directory holds no scene
// or volume.

#include <string>

namespace orvane_tools {

// "a directory", "a FIFO", "a character device" and so on when path
// exists as something other than a regular file; NULL for a regular
// file and for a path that is not there.
const char * nonRegularFileKind(const std::string & path);

} // namespace orvane_tools

#endif // !ORVANE_TOOLS_INPUTFILE_H
