#include "FrameFileName.h"

#include <cstdio>

namespace orvane_render {

// FILE.png becomes FILE_007.png for frame 7 (FILE_0007.png when there
// are more than 1000 frames); a name without ".png" gets it appended.
std::string
frameFileName(const std::string & output, int frame, int frames)
{
  int digits = 3;
  for (int limit = 1000; frames > limit && digits < 9; limit *= 10) digits++;
  char number[16];
  snprintf(number, sizeof(number), "_%0*d", digits, frame);
  std::string base = output;
  std::string extension = ".png";
  size_t dot = output.rfind('.');
  size_t slash = output.rfind('/');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    base = output.substr(0, dot);
    extension = output.substr(dot);
  }
  return base + number + extension;
}

} // namespace orvane_render
