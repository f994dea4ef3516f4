#ifndef ORVANE_PYXFRAMEBUFFER_H
#define ORVANE_PYXFRAMEBUFFER_H

/* Orvane: volume rendering for Coin. */

#include <cstdint>
#include <string>
#include <vector>

struct cc_glglue;

// A framebuffer object with an RGBA colour buffer (8 bits, or 32-bit
// floats) and a depth buffer, bound while it lives. Hundreds of slices
// blended into 8-bit colour lose the small steps of each slice to
// rounding, and sums of them saturate; floats keep both.
class PyxFramebuffer {
public:
  // The GL context of `contextid` must be current.
  PyxFramebuffer(uint32_t contextid, int width, int height, bool floating);
  ~PyxFramebuffer();
  PyxFramebuffer(const PyxFramebuffer &) = delete;
  PyxFramebuffer & operator=(const PyxFramebuffer &) = delete;

  bool isValid(void) const { return this->valid; }
  const std::string & getError(void) const { return this->error; }
  int getWidth(void) const { return this->width; }
  int getHeight(void) const { return this->height; }
  bool isFloating(void) const { return this->floating; }

  // Makes the framebuffer the one drawn into and read from again, after
  // release(). The constructor binds it already.
  void bind(void);
  // Binds the framebuffer, draw and read buffers that were bound before
  // the constructor or the last bind().
  void release(void);

  // Whether the framebuffer is still the one drawn into.
  bool isBound(void) const;
  // The colour buffer, bottom row first.
  void readPixels(std::vector<float> & rgba) const;
  void readPixels(std::vector<uint8_t> & rgba) const;

private:
  const cc_glglue * glue;
  int width, height;
  bool floating;
  bool valid;
  std::string error;
  unsigned int framebuffer, colour, depth;
  int previousframebuffer = 0, previousdraw = 0, previousread = 0;
};

#endif /* !ORVANE_PYXFRAMEBUFFER_H */
