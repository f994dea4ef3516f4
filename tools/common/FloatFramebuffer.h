#ifndef ORVANE_TOOLS_FLOATFRAMEBUFFER_H
#define ORVANE_TOOLS_FLOATFRAMEBUFFER_H

// The library's framebuffer object with a 32-bit float colour buffer,
// bound while it lives: the tools finish the pixels themselves.

#include <cstdint>

#include "DarezoZid/misc/PyxFramebuffer.h"

namespace orvane_tools {

class FloatFramebuffer : public PyxFramebuffer {
public:
  // The GL context of `contextid` must be current.
  FloatFramebuffer(uint32_t contextid, int width, int height)
    : PyxFramebuffer(contextid, width, height, true) { }
};

} // namespace orvane_tools

#endif // !ORVANE_TOOLS_FLOATFRAMEBUFFER_H
