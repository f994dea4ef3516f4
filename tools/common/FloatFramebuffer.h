#ifndef ORVANE_TOOLS_FLOATFRAMEBUFFER_H
#define ORVANE_TOOLS_FLOATFRAMEBUFFER_H

// A framebuffer object with a 32-bit float colour buffer and a depth
// buffer, bound while it lives. Hundreds of slices blended into 8-bit
// colour lose the small steps of each slice to rounding, and sums of
// them saturate; floats keep both, and the tool finishes the pixels
// itself.

#include <cstdint>
#include <string>
#include <vector>

struct cc_glglue;

namespace orvane_tools {

class FloatFramebuffer {
public:
  // The GL context of `contextid` must be current.
  FloatFramebuffer(uint32_t contextid, int width, int height);
  ~FloatFramebuffer();
  FloatFramebuffer(const FloatFramebuffer &) = delete;
  FloatFramebuffer & operator=(const FloatFramebuffer &) = delete;

  bool isValid(void) const { return this->valid; }
  const std::string & getError(void) const { return this->error; }

  // Makes the framebuffer the one drawn into and read from again, after
  // release(). The constructor binds it already.
  void bind(void);
  // Binds the framebuffer, draw and read buffers that were bound before
  // the constructor or the last bind().
  void release(void);

  // Whether the framebuffer is still the one drawn into.
  bool isBound(void) const;
  // The colour buffer as RGBA floats, bottom row first.
  void readPixels(std::vector<float> & rgba) const;

private:
  const cc_glglue * glue;
  int width, height;
  bool valid;
  std::string error;
  unsigned int framebuffer, colour, depth;
  int previousframebuffer = 0, previousdraw = 0, previousread = 0;
};

} // namespace orvane_tools

#endif // !ORVANE_TOOLS_FLOATFRAMEBUFFER_H
