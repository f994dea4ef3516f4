#ifndef ORVANE_TEST_GLTESTFIXTURE_H
#define ORVANE_TEST_GLTESTFIXTURE_H

// A fixture with a real headless OpenGL context (EGL, Mesa surfaceless)
// and helpers to render a Coin scene and compare the pixels read back.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "headless/HeadlessGLContext.h"

class SoNode;
class SoGroup;

namespace orvane_test {

struct RGBA {
  uint8_t r, g, b, a;
};

// A rendered image: RGBA bytes, bottom row first, as glReadPixels gives.
class Image {
public:
  Image(void) : width(0), height(0) {}
  Image(int w, int h, std::vector<uint8_t> bytes)
    : width(w), height(h), pixels(std::move(bytes)) {}
  Image(int w, int h, const RGBA & fill);

  RGBA at(int x, int y) const;
  void set(int x, int y, const RGBA & colour);

  int width, height;
  std::vector<uint8_t> pixels;
};

// Compares colour channels (not alpha) of two images of one size.
// maxdelta: largest allowed difference of any channel; meandelta: the
// largest allowed mean difference over all channels. Fails with the
// worst pixels, their coordinates and both values.
::testing::AssertionResult imagesNear(const Image & actual, const Image & expected,
                                      int maxdelta, double meandelta = 255.0);

class GLTest : public ::testing::Test {
protected:
  GLTest(int w = 64, int h = 64) : width(w), height(h) {}
  void SetUp(void) override;
  void TearDown(void) override;

  // Renders root over the background and reads the image back.
  Image render(SoNode * root, const SbColor & background = SbColor(0, 0, 0));
  orvane::HeadlessGLContext & context(void) { return *this->ctx; }

  // Drains and returns the GL errors of the current context.
  static std::vector<unsigned int> glErrors(void);

  int width, height;
  std::unique_ptr<orvane::HeadlessGLContext> ctx;
};

// An orthographic camera looking down -Z at the box (xmin..xmax,
// ymin..ymax) so that it fills a viewport of the fixture's aspect.
SoNode * makeOrthoCamera(float xmin, float xmax, float ymin, float ymax);

// A white material: texels are modulated by the material colour, and
// white keeps them as they are.
SoNode * makeWhiteMaterial(void);

} // namespace orvane_test

#endif // !ORVANE_TEST_GLTESTFIXTURE_H
