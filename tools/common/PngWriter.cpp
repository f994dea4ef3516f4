/*
 * Turns a bottom-up RGBA image into an RGB PNG on disk. The pixel buffer is checked and repacked
 * before the file is opened, so a rejected image leaves an existing file untouched. A fatal libpng
 * error stores its text in the PngFailure owned by writePng and jumps back into encode, which
 * frees the libpng structs and returns false. Success needs the encoding, the stream's error flag
 * and fclose all to agree.
 */
#include "PngWriter.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <png.h>

namespace orvane_tools {

namespace {

struct PngFailure {
  std::string message;
};

// libpng requires that this never returns; the text is copied before the jump abandons the calling
// frames.
void
png_error_handler(png_structp png, png_const_charp message)
{
  PngFailure * failure = static_cast<PngFailure *>(png_get_error_ptr(png));
  failure->message = message;
  png_longjmp(png, 1);
}

// Does nothing, so libpng's warnings are not printed and encoding goes on.
void
png_warning_handler(png_structp, png_const_charp)
{
}

// The rows top first, alpha dropped.
std::vector<uint8_t>
rgb_top_down(int width, int height, const std::vector<uint8_t> & rgba)
{
  std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
  for (int row = 0; row < height; row++) {
    // At width 2 and height 3, row 0 reads from byte (3 - 1 - 0) * 2 * 4 = 16, the last stored
    // row.
    const uint8_t * source = rgba.data() + size_t(height - 1 - row) * size_t(width) * 4;
    uint8_t * target = rgb.data() + size_t(row) * size_t(width) * 3;
    for (int x = 0; x < width; x++) {
      target[x * 3 + 0] = source[x * 4 + 0];
      target[x * 3 + 1] = source[x * 4 + 1];
      target[x * 3 + 2] = source[x * 4 + 2];
    }
  }
  return rgb;
}

// Kept apart from writePng so that no C++ object with a destructor lives
// in the frame that png_longjmp() returns into.
bool
encode(FILE * file, int width, int height, const uint8_t * rgb, PngFailure & failure)
{
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure,
                                            png_error_handler, png_warning_handler);
  if (!png) {
    failure.message = "out of memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // The jump target is set only once info exists; later libpng errors land here with a nonzero
  // value.
  if (!info || setjmp(png_jmpbuf(png))) {
    if (!info && failure.message.empty()) failure.message = "out of memory";
    png_destroy_write_struct(&png, info ? &info : NULL);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int row = 0; row < height; row++) {
    png_write_row(png, rgb + size_t(row) * size_t(width) * 3);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

} // namespace

bool
writePng(const std::string & path, int width, int height,
         const std::vector<uint8_t> & rgba, std::string & error)
{
  if (width <= 0 || height <= 0 || rgba.size() != size_t(width) * size_t(height) * 4) {
    error = "no image to write";
    return false;
  }
  std::vector<uint8_t> rgb = rgb_top_down(width, height, rgba);
  FILE * file = fopen(path.c_str(), "wb");
  if (!file) {
    error = strerror(errno);
    return false;
  }
  PngFailure failure;
  bool encoded = encode(file, width, height, rgb.data(), failure);
  // Taken before fclose, which may change errno.
  int writeerror = ferror(file) ? errno : 0;
  // Closing flushes buffered bytes, so a full disk may show only here.
  bool closed = (fclose(file) == 0);
  if (!closed && writeerror == 0) writeerror = errno;
  if (!encoded || writeerror != 0 || !closed) {
    error = writeerror != 0 ? strerror(writeerror) : failure.message;
    if (error.empty()) error = "write failed";
    remove(path.c_str());
    return false;
  }
  return true;
}

} // namespace orvane_tools
