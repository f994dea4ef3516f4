#ifndef ORVANE_TOOLS_SCENEFILEREADER_H
#define ORVANE_TOOLS_SCENEFILEREADER_H

// Reads an Inventor scene file so that no scene file can make a tool
// wait or overflow its stack. A File node may name only a regular file
// (a FIFO would wait for a writer, /dev/zero never ends), and not one
// that is being read already (a scene that includes itself), and a
// scene reads at most 1000 files through them. Coin's
// parser recurses at each level of nesting, and so do the actions that
// later traverse the scene: the read runs on a thread of its own with a
// large stack, stops before that stack is used up, and scenes nesting
// deeper than 1000 levels are refused.

#include <string>
#include <vector>

#include "Messages.h"

class SoSeparator;

namespace orvane_tools {

// The scene of path, referenced, and the library's posts during the
// read; NULL with one line naming path and the cause in error.
SoSeparator * readSceneFile(const std::string & path, std::vector<Post> & posts,
                            std::string & error);

} // namespace orvane_tools

#endif // !ORVANE_TOOLS_SCENEFILEREADER_H
