#ifndef ORVANE_TOOLS_TEXTPAINTER_H
#define ORVANE_TOOLS_TEXTPAINTER_H

// Text and lines painted into a finished RGBA image (bottom row first),
// after the look has made its bytes: labels keep their colour whatever
// the colour map. Glyphs come from a real font through FreeType
// (DejaVu Sans Bold of fonts-dejavu-core), antialiased, with a dark
// halo that keeps them legible over bright voxels. Text is UTF-8; a
// character the font lacks, or a byte that is no UTF-8, shows as '?'.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace orvane_tools {

class TextPainter {
public:
  // The font at `pixels` pixels per em; check isValid().
  explicit TextPainter(int pixels);
  ~TextPainter();
  TextPainter(const TextPainter &) = delete;
  TextPainter & operator=(const TextPainter &) = delete;

  // False with the cause (the font file named) when no font loaded.
  bool isValid(void) const { return this->error.empty(); }
  const std::string & getError(void) const { return this->error; }
  int getPixels(void) const { return this->pixels; }
  // The font file the glyphs come from: $ORVANE_LABEL_FONT where set,
  // else the one the tools were built with.
  static const char * fontPath(void);

  // The width and height in pixels of `text`'s inked box.
  void measure(const std::string & text, int & width, int & height);
  // Paints `text` with its inked box's centre at (x, y), pixels from the
  // image's bottom left, moved inwards as far as the image cuts it.
  void paintCentred(std::vector<uint8_t> & image, int width, int height,
                    const std::string & text, int x, int y, const uint8_t colour[3]);
  // The same with the point `anchor` of the box's width (0 its left
  // edge, 1 its right) at x, centred on y.
  void paintAnchored(std::vector<uint8_t> & image, int width, int height,
                     const std::string & text, int x, int y, float anchor,
                     const uint8_t colour[3]);
  // `text` shortened in its middle, with "...", to at most `pixels` wide.
  std::string elided(const std::string & text, int pixels);
  // A line one pixel wide from (x0, y0) to (x1, y1).
  static void paintLine(std::vector<uint8_t> & image, int width, int height, float x0, float y0,
                        float x1, float y1, const uint8_t colour[3]);

private:
  struct Font;
  // The text's coverage, 0 to 255, its inked box only, top row first.
  struct Coverage {
    int width = 0, height = 0;
    std::vector<uint8_t> alpha;
  };
  Coverage rasterize(const std::string & text);
  // The text's coverage, rasterized once: the same labels are painted
  // on every frame.
  const Coverage & coverageOf(const std::string & text);
  // The font's glyphs of the text's characters, '?' for those it lacks.
  std::vector<unsigned int> glyphIndices(const std::string & text) const;

  Font * font = nullptr;
  int pixels;
  std::unordered_map<std::string, Coverage> coverages;
  std::string error;
};

} // namespace orvane_tools

#endif // !ORVANE_TOOLS_TEXTPAINTER_H
