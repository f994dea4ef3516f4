#ifndef ORVANE_VIEW_FRAMETARGET_H
#define ORVANE_VIEW_FRAMETARGET_H

// A float framebuffer kept for one size and made again for another,
// which the viewer's views draw into before they finish the pixels; and
// the finished image's copy into the window.

#include <cstdint>
#include <memory>
#include <vector>

#include <Inventor/SbVec2s.h>

#include "FloatFramebuffer.h"

namespace orvane_view {

class FrameTarget {
public:
  // Binds a framebuffer of width x height pixels in `context` (current),
  // made anew when the size changed.
  void bindAt(uint32_t context, int width, int height);
  orvane_tools::FloatFramebuffer * get(void) const { return this->framebuffer.get(); }
  // Frees the framebuffer (its context current).
  void reset(void) { this->framebuffer.reset(); }

private:
  std::unique_ptr<orvane_tools::FloatFramebuffer> framebuffer;
  int width = 0, height = 0;
};

// Draws `image` (RGBA, bottom row first, width x height) over the
// window's viewport of `size` pixels, enlarged where it is smaller.
void copyImageToWindow(const std::vector<uint8_t> & image, int width, int height,
                       const SbVec2s & size);

} // namespace orvane_view

#endif // !ORVANE_VIEW_FRAMETARGET_H
