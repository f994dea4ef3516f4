#ifndef ORVANE_TOOLS_PNGWRITER_H
#define ORVANE_TOOLS_PNGWRITER_H

#include <cstdint>
#include <string>
#include <vector>

namespace orvane_tools {

// Writes an 8-bit RGB PNG from RGBA pixels stored bottom row first (as
// glReadPixels gives them); alpha is dropped, the image is opaque. On
// failure returns false with the cause in error; a partly written file
// is removed.
bool writePng(const std::string & path, int width, int height,
              const std::vector<uint8_t> & rgba, std::string & error);

} // namespace orvane_tools

#endif // !ORVANE_TOOLS_PNGWRITER_H
