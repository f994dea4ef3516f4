/*
 * Builds two kinds of binary mask and scores how well they agree. A font mask gathers inked pixels
 * glyph by glyph in baseline coordinates, then crops them to their box; a picked mask crops the
 * accepted pixels of an image the same way. Both come out top row first with no empty border, so
 * the comparison needs to try only small shifts.
 */
#include "GlyphMask.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace orvane_test {

namespace {

struct Ink { int x, y; };   // y up, from the baseline

// The inked pixels of `text` laid out along one baseline.
std::vector<Ink>
inkOf(FT_Face face, const std::u32string & text)
{
  std::vector<Ink> ink;
  int pen = 0;
  for (char32_t c : text) {
    if (FT_Load_Char(face, FT_ULong(c), FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot glyph = face->glyph;
    for (int row = 0; row < int(glyph->bitmap.rows); row++) {
      for (int column = 0; column < int(glyph->bitmap.width); column++) {
        if (glyph->bitmap.buffer[row * glyph->bitmap.pitch + column] > 127) {
          ink.push_back({ pen + glyph->bitmap_left + column, glyph->bitmap_top - row });
        }
      }
    }
    // The advance is in 64ths of a pixel, so 640 moves the pen by 10.
    pen += int(glyph->advance.x >> 6);
  }
  return ink;
}

Mask
maskOf(const std::vector<Ink> & ink)
{
  Mask mask;
  if (ink.empty()) return mask;
  int left = INT_MAX, right = INT_MIN, top = INT_MIN, bottom = INT_MAX;
  for (const Ink & i : ink) {
    left = std::min(left, i.x); right = std::max(right, i.x);
    top = std::max(top, i.y); bottom = std::min(bottom, i.y);
  }
  mask.width = right - left + 1;
  mask.height = top - bottom + 1;
  mask.set.assign(size_t(mask.width) * size_t(mask.height), false);
  // Ink has y up but the mask has its top row first, so y is flipped: with top 9, ink at y 7 lands
  // in row 2.
  for (const Ink & i : ink) mask.set[size_t(top - i.y) * size_t(mask.width) + size_t(i.x - left)] = true;
  return mask;
}

} // namespace

Mask
fontMask(const char * fontfile, const std::u32string & text, int pixels)
{
  Mask mask;
  FT_Library library;
  if (FT_Init_FreeType(&library) != 0) return mask;
  FT_Face face;
  if (FT_New_Face(library, fontfile, 0, &face) == 0) {
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixels));
    mask = maskOf(inkOf(face, text));
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return mask;
}

Mask
pickedMask(const Png & png, int x0, int x1, int y0, int y1,
           const std::function<bool(const uint8_t *)> & picked)
{
  int left = INT_MAX, right = INT_MIN, top = INT_MAX, bottom = INT_MIN;
  for (int y = std::max(0, y0); y <= std::min(png.height - 1, y1); y++) {
    for (int x = std::max(0, x0); x <= std::min(png.width - 1, x1); x++) {
      if (!picked(png.at(x, y))) continue;
      left = std::min(left, x); right = std::max(right, x);
      top = std::min(top, y); bottom = std::max(bottom, y);
    }
  }
  Mask mask;
  // The limits still hold their starting values when nothing was picked.
  if (left > right) return mask;
  mask.width = right - left + 1;
  mask.height = bottom - top + 1;
  mask.left = left;
  mask.top = top;
  for (int y = top; y <= bottom; y++) {
    for (int x = left; x <= right; x++) mask.set.push_back(picked(png.at(x, y)));
  }
  return mask;
}

double
maskMismatch(const Mask & a, const Mask & b)
{
  const int SHIFT = 2;
  if (a.set.empty() || b.set.empty() || std::abs(a.width - b.width) > SHIFT ||
      std::abs(a.height - b.height) > SHIFT) {
    return 1.0;
  }
  auto in = [](const Mask & m, int x, int y) {
    return x >= 0 && y >= 0 && x < m.width && y < m.height && m.at(x, y);
  };
  // The scanned area reaches two pixels past the larger mask on each side, so ink of b shifted off
  // a still counts as wrong.
  const int width = std::max(a.width, b.width) + SHIFT, height = std::max(a.height, b.height) + SHIFT;
  double best = 1.0;
  for (int oy = -SHIFT; oy <= SHIFT; oy++) {
    for (int ox = -SHIFT; ox <= SHIFT; ox++) {
      int wrong = 0;
      for (int y = -SHIFT; y < height; y++) {
        for (int x = -SHIFT; x < width; x++) wrong += in(a, x, y) != in(b, x - ox, y - oy);
      }
      // The divisor is the area of a's box, not its ink: 6 differing pixels on a 10 x 12 box give
      // 0.05. The starting value of best caps the result at 1.
      best = std::min(best, double(wrong) / double(a.width * a.height));
    }
  }
  return best;
}

} // namespace orvane_test
