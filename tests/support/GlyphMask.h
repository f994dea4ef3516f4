#ifndef ORVANE_TEST_GLYPHMASK_H
#define ORVANE_TEST_GLYPHMASK_H

// Reading the labels the tools paint: the font's ink for a text, the
// pixels of a picture that a colour test picks, and how far two such
// masks disagree.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ToolRun.h"

namespace orvane_test {

// A binary picture, top row first.
struct Mask {
  int width = 0, height = 0;
  int left = 0, top = 0;        // where it was found, image pixels
  std::vector<bool> set;
  bool at(int x, int y) const { return this->set[size_t(y) * size_t(this->width) + size_t(x)]; }
};

// `text` as the font file draws it at `pixels` size: coverage above one
// half, cut to its inked box. Empty when the font cannot be read.
Mask fontMask(const char * fontfile, const std::u32string & text, int pixels);

// The pixels of columns x0 to x1 and rows y0 to y1 (top row first,
// clamped to the picture) that `picked` accepts, cut to their box.
Mask pickedMask(const Png & png, int x0, int x1, int y0, int y1,
                const std::function<bool(const uint8_t *)> & picked);

// The share of a's pixels two masks disagree on, b shifted by up to two
// pixels either way over a; 1 when either is empty or their sizes differ
// by more than two.
double maskMismatch(const Mask & a, const Mask & b);

} // namespace orvane_test

#endif // ORVANE_TEST_GLYPHMASK_H
