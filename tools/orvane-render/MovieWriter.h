#ifndef ORVANE_RENDER_MOVIEWRITER_H
#define ORVANE_RENDER_MOVIEWRITER_H

// Writes a sequence of rendered images as a movie through FFmpeg's
// libraries: the container follows the file's name (.mp4: H.264 where
// the build has an encoder for it, MPEG-4 part 2 otherwise; .gif: an
// animated GIF). A GIF's palette is 256 greys when the first frame is
// grey, else a 6x6x6 colour cube and 40 greys; H.264 and MPEG-4 need an
// even width and height, an odd side is stretched by one pixel.

#include <cstdint>
#include <string>
#include <vector>

namespace orvane_render {

class MovieWriter {
public:
  MovieWriter(void);
  ~MovieWriter();
  MovieWriter(const MovieWriter &) = delete;
  MovieWriter & operator=(const MovieWriter &) = delete;

  // Whether the build can write movies at all.
  static bool available(void);

  // Creates path for frames of width x height at fps per second. On
  // failure returns false with the cause in error; nothing is left.
  bool open(const std::string & path, int width, int height, int fps, std::string & error);
  // Adds RGBA pixels stored bottom row first (as PNGs are written from).
  bool addFrame(const std::vector<uint8_t> & rgba, std::string & error);
  // Finishes the file. A writer destroyed without close() removes it.
  bool close(std::string & error);

private:
  struct Private;
  Private * p;
};

} // namespace orvane_render

#endif // !ORVANE_RENDER_MOVIEWRITER_H
