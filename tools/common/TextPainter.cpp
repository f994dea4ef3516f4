#include "TextPainter.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace orvane_tools {

namespace {

// Pixels of dark halo around each glyph.
const int HALO = 2;

void
blend(std::vector<uint8_t> & image, int width, int height, int x, int y, float alpha,
      const uint8_t colour[3])
{
  if (x < 0 || y < 0 || x >= width || y >= height || alpha <= 0.0f) return;
  uint8_t * pixel = &image[(size_t(y) * size_t(width) + size_t(x)) * 4];
  for (int c = 0; c < 3; c++) {
    pixel[c] = uint8_t(std::lround(pixel[c] * (1.0f - alpha) + colour[c] * alpha));
  }
}

} // namespace

struct TextPainter::Font {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
};

const char *
TextPainter::fontPath(void)
{
  return ORVANE_LABEL_FONT;
}

TextPainter::TextPainter(int pixels)
  : font(new Font)
{
  if (FT_Init_FreeType(&this->font->library) != 0) {
    this->error = "FreeType does not start";
    return;
  }
  if (FT_New_Face(this->font->library, fontPath(), 0, &this->font->face) != 0 ||
      FT_Set_Pixel_Sizes(this->font->face, 0, FT_UInt(pixels)) != 0) {
    this->error = std::string("cannot load the label font '") + fontPath() +
      "' (Debian's fonts-dejavu-core)";
  }
}

TextPainter::~TextPainter()
{
  if (this->font->face) FT_Done_Face(this->font->face);
  if (this->font->library) FT_Done_FreeType(this->font->library);
  delete this->font;
}

// Two passes over the glyphs: the inked box first, then the bitmaps
// into it. Pen positions are in pixels, y up from the baseline.
TextPainter::Coverage
TextPainter::rasterize(const std::string & text)
{
  Coverage coverage;
  if (!this->isValid()) return coverage;
  FT_Face face = this->font->face;
  int left = INT_MAX, right = INT_MIN, top = INT_MIN, bottom = INT_MAX;
  for (int pass = 0; pass < 2; pass++) {
    int pen = 0;
    for (unsigned char character : text) {
      if (FT_Load_Char(face, character, FT_LOAD_RENDER) != 0) continue;
      const FT_GlyphSlot glyph = face->glyph;
      const FT_Bitmap & bitmap = glyph->bitmap;
      const int x0 = pen + glyph->bitmap_left, y0 = glyph->bitmap_top;
      if (pass == 0 && bitmap.width > 0) {
        left = std::min(left, x0);
        right = std::max(right, x0 + int(bitmap.width));
        top = std::max(top, y0);
        bottom = std::min(bottom, y0 - int(bitmap.rows));
      }
      for (int row = 0; pass == 1 && row < int(bitmap.rows); row++) {
        for (int column = 0; column < int(bitmap.width); column++) {
          uint8_t & cell = coverage.alpha[size_t(top - y0 + row) * size_t(coverage.width) +
                                          size_t(x0 - left + column)];
          cell = std::max(cell, bitmap.buffer[row * bitmap.pitch + column]);
        }
      }
      pen += int(glyph->advance.x >> 6);
    }
    if (pass == 0) {
      if (left > right) return coverage;
      coverage.width = right - left;
      coverage.height = top - bottom;
      coverage.alpha.assign(size_t(coverage.width) * size_t(coverage.height), 0);
    }
  }
  return coverage;
}

void
TextPainter::measure(const std::string & text, int & width, int & height)
{
  const Coverage coverage = this->rasterize(text);
  width = coverage.width;
  height = coverage.height;
}

void
TextPainter::paintCentred(std::vector<uint8_t> & image, int width, int height,
                          const std::string & text, int x, int y, const uint8_t colour[3])
{
  const Coverage coverage = this->rasterize(text);
  // Kept whole inside the image, halo included.
  const int left = std::max(HALO, std::min(x - coverage.width / 2, width - HALO - coverage.width));
  // The box's top row, image rows counted upwards.
  const int top = std::min(height - 1 - HALO, std::max(y + coverage.height / 2,
                                                       HALO + coverage.height - 1));
  const uint8_t dark[3] = { 0, 0, 0 };
  auto at = [&](int column, int row) -> float {
    if (column < 0 || row < 0 || column >= coverage.width || row >= coverage.height) return 0.0f;
    return coverage.alpha[size_t(row) * size_t(coverage.width) + size_t(column)] / 255.0f;
  };
  for (int row = -HALO; row < coverage.height + HALO; row++) {
    for (int column = -HALO; column < coverage.width + HALO; column++) {
      float halo = 0.0f;
      for (int dy = -HALO; dy <= HALO; dy++) {
        for (int dx = -HALO; dx <= HALO; dx++) halo = std::max(halo, at(column + dx, row + dy));
      }
      blend(image, width, height, left + column, top - row, halo, dark);
      blend(image, width, height, left + column, top - row, at(column, row), colour);
    }
  }
}

void
TextPainter::paintLine(std::vector<uint8_t> & image, int width, int height, float x0, float y0,
                       float x1, float y1, const uint8_t colour[3])
{
  const int steps = int(std::ceil(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0)))) + 1;
  for (int step = 0; step <= steps; step++) {
    const float t = float(step) / float(steps);
    blend(image, width, height, int(std::lround(x0 + (x1 - x0) * t)),
          int(std::lround(y0 + (y1 - y0) * t)), 1.0f, colour);
  }
}

} // namespace orvane_tools
