/*
 * Paints text labels and straight lines onto RGBA byte images, with FreeType supplying the glyphs.
 * Text is split into code points, mapped to glyph indices and rasterized into a coverage map the
 * size of its ink; painting then blends a dark halo and the colour through that map. Maps are
 * cached by text for measuring and painting, while elided() bypasses the cache. Image rows count
 * upwards but coverage rows count downwards. A font that fails to load leaves its cause in error,
 * and rasterize() checks isValid() before it touches the face.
 */
#include "TextPainter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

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

// The code points of UTF-8 text; a byte that starts no well-formed
// sequence stands for U+FFFD.
std::vector<uint32_t>
code_points(const std::string & text)
{
  const uint32_t REPLACEMENT = 0xFFFD;
  std::vector<uint32_t> points;
  for (size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    // The leading bits tell the sequence's length; 0 marks a byte that cannot start one, such as a
    // continuation byte.
    const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3
                                   : (lead >> 3) == 0x1E ? 4 : 0;
    // The mask keeps the lead byte's payload: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    // The bytes C3 A9 give 3, then 3 << 6 | 0x29 = 0xE9.
    uint32_t point = length == 1 ? lead : lead & (0x7Fu >> length);
    bool formed = length > 0 && i + size_t(length) <= text.size();
    for (int k = 1; formed && k < length; k++) {
      const unsigned char next = static_cast<unsigned char>(text[i + size_t(k)]);
      formed = (next & 0xC0) == 0x80;
      point = (point << 6) | (next & 0x3Fu);
    }
    points.push_back(formed ? point : REPLACEMENT);
    // After a malformed sequence only one byte is skipped, so a good character right behind it is
    // still found and the loop always moves on.
    i += formed ? size_t(length) : 1;
  }
  return points;
}

// One code point as UTF-8.
std::string
utf8(uint32_t point)
{
  // The reverse of code_points() for well-formed text: 0xE9 becomes C3 A9 again. A byte that was
  // replaced there comes back as the three bytes of U+FFFD, not as itself.
  std::string bytes;
  if (point < 0x80) {
    bytes += char(point);
  }
  else if (point < 0x800) {
    bytes += char(0xC0 | (point >> 6));
    bytes += char(0x80 | (point & 0x3F));
  }
  else if (point < 0x10000) {
    bytes += char(0xE0 | (point >> 12));
    bytes += char(0x80 | ((point >> 6) & 0x3F));
    bytes += char(0x80 | (point & 0x3F));
  }
  else {
    bytes += char(0xF0 | (point >> 18));
    bytes += char(0x80 | ((point >> 12) & 0x3F));
    bytes += char(0x80 | ((point >> 6) & 0x3F));
    bytes += char(0x80 | (point & 0x3F));
  }
  return bytes;
}

} // namespace

// The handles start null so that the destructor can tell which of them were opened.
struct TextPainter::Font {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
};

const char *
TextPainter::fontPath(void)
{
  // A variable that is set but empty counts as not set, and the path built into the program is
  // used.
  const char * chosen = getenv("ORVANE_LABEL_FONT");
  return chosen && *chosen ? chosen : ORVANE_LABEL_FONT;
}

std::vector<unsigned int>
TextPainter::glyphIndices(const std::string & text) const
{
  FT_Face face = this->font->face;
  // FreeType returns index 0 for a character the font lacks, and '?' is drawn in its place. There
  // is one glyph for each code point, without ligatures or kerning.
  const FT_UInt missing = FT_Get_Char_Index(face, '?');
  std::vector<unsigned int> glyphs;
  for (uint32_t point : code_points(text)) {
    const FT_UInt glyph = FT_Get_Char_Index(face, point);
    glyphs.push_back(glyph != 0 ? glyph : missing);
  }
  return glyphs;
}

TextPainter::TextPainter(int pixels)
  : font(new Font), pixels(pixels)
{
  if (FT_Init_FreeType(&this->font->library) != 0) {
    this->error = "FreeType does not start";
    return;
  }
  // The size is set only once the face has loaded, as the || stops at the first failure. A width
  // of 0 means the same as the height.
  if (FT_New_Face(this->font->library, fontPath(), 0, &this->font->face) != 0 ||
      FT_Set_Pixel_Sizes(this->font->face, 0, FT_UInt(pixels)) != 0) {
    this->error = std::string("cannot load the label font '") + fontPath() +
      "' (Debian's fonts-dejavu-core)";
  }
}

TextPainter::~TextPainter()
{
  // The face goes before the library, since closing the library also destroys the faces still open
  // in it.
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
  // The bounds start inside out, so the first glyph with ink replaces them all.
  int left = INT_MAX, right = INT_MIN, top = INT_MIN, bottom = INT_MAX;
  for (int pass = 0; pass < 2; pass++) {
    int pen = 0;
    for (unsigned int index : this->glyphIndices(text)) {
      // A glyph that fails to load is skipped without moving the pen.
      if (FT_Load_Glyph(face, index, FT_LOAD_RENDER) != 0) continue;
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
          // Rows are counted down from the box's top: with top 12, a glyph whose top is 9 starts
          // in row 3. Where glyph boxes overlap the stronger coverage stays, so a neighbour's
          // blank cells erase nothing.
          uint8_t & cell = coverage.alpha[size_t(top - y0 + row) * size_t(coverage.width) +
                                          size_t(x0 - left + column)];
          cell = std::max(cell, bitmap.buffer[row * bitmap.pitch + column]);
        }
      }
      // The advance is in 64ths of a pixel, so 640 moves the pen by 10.
      pen += int(glyph->advance.x >> 6);
    }
    if (pass == 0) {
      // Still inside out means no ink at all, as for an empty text or one of spaces; the coverage
      // stays empty.
      if (left > right) return coverage;
      coverage.width = right - left;
      coverage.height = top - bottom;
      coverage.alpha.assign(size_t(coverage.width) * size_t(coverage.height), 0);
    }
  }
  return coverage;
}

// The reference points into the cache and goes stale once a later text empties it, so use it
// before asking for another.
const TextPainter::Coverage &
TextPainter::coverageOf(const std::string & text)
{
  // A bound on the labels kept: the viewer's window edits make new ones.
  const size_t MOST_KEPT = 256;
  auto found = this->coverages.find(text);
  if (found != this->coverages.end()) return found->second;
  if (this->coverages.size() >= MOST_KEPT) this->coverages.clear();
  return this->coverages[text] = this->rasterize(text);
}

// Gives the size of the ink alone: spaces at the ends and the halo are not counted.
void
TextPainter::measure(const std::string & text, int & width, int & height)
{
  const Coverage & coverage = this->coverageOf(text);
  width = coverage.width;
  height = coverage.height;
}

std::string
TextPainter::elided(const std::string & text, int pixels)
{
  const std::vector<uint32_t> points = code_points(text);
  if (this->rasterize(text).width <= pixels) return text;
  // Whole characters are taken out of the middle until it fits.
  for (size_t cut = 1; cut < points.size(); cut++) {
    // An odd number of kept characters favours the front. For "abcdefghij" with cut 4, keep is 6
    // and head 3, which gives "abc...hij".
    const size_t keep = points.size() - cut, head = (keep + 1) / 2;
    std::string shorter;
    for (size_t i = 0; i < points.size(); i++) {
      if (i == head) shorter += "...";
      if (i >= head && i < head + cut) continue;
      shorter += utf8(points[i]);
    }
    // Measured without keeping: most of these are never painted.
    if (this->rasterize(shorter).width <= pixels) return shorter;
  }
  // Reached when even one character with the dots is too wide; the dots are returned whether they
  // fit or not.
  return "...";
}

void
TextPainter::paintCentred(std::vector<uint8_t> & image, int width, int height,
                          const std::string & text, int x, int y, const uint8_t colour[3])
{
  this->paintAnchored(image, width, height, text, x, y, 0.5f, colour);
}

// The anchor is the part of the label's width that lies left of x: 0 starts it there, 0.5 centres
// it and 1 ends it there.
void
TextPainter::paintAnchored(std::vector<uint8_t> & image, int width, int height,
                           const std::string & text, int x, int y, float anchor,
                           const uint8_t colour[3])
{
  const Coverage & coverage = this->coverageOf(text);
  // Kept whole inside the image, halo included.
  const int start = x - int(std::lround(anchor * float(coverage.width)));
  // For a label wider than the image the outer bound wins: its start stays visible and blend()
  // cuts off the rest.
  const int left = std::max(HALO, std::min(start, width - HALO - coverage.width));
  // The box's top row, image rows counted upwards.
  const int top = std::min(height - 1 - HALO, std::max(y + coverage.height / 2,
                                                       HALO + coverage.height - 1));
  const uint8_t dark[3] = { 0, 0, 0 };
  // Reads as zero outside the box, so the halo loops below may ask past its edges, and an empty
  // coverage paints nothing.
  auto at = [&](int column, int row) -> float {
    if (column < 0 || row < 0 || column >= coverage.width || row >= coverage.height) return 0.0f;
    return coverage.alpha[size_t(row) * size_t(coverage.width) + size_t(column)] / 255.0f;
  };
  for (int row = -HALO; row < coverage.height + HALO; row++) {
    for (int column = -HALO; column < coverage.width + HALO; column++) {
      float halo = 0.0f;
      // The halo takes the strongest coverage within HALO pixels, a 5 x 5 square, so it follows
      // the glyphs' shape.
      for (int dy = -HALO; dy <= HALO; dy++) {
        for (int dx = -HALO; dx <= HALO; dx++) halo = std::max(halo, at(column + dx, row + dy));
      }
      // The dark goes on first and the colour over it; the other way round, the halo would cover
      // the letters.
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
