#ifndef ORVANE_RENDER_FRAMEFILENAME_H
#define ORVANE_RENDER_FRAMEFILENAME_H

#include <string>

namespace orvane_render {

// The file of frame `frame` of a turntable of `frames`: FILE.png becomes
// FILE_007.png (FILE_0007.png beyond 1000 frames).
std::string frameFileName(const std::string & output, int frame, int frames);

} // namespace orvane_render

#endif // !ORVANE_RENDER_FRAMEFILENAME_H
