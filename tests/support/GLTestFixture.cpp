/*
 * Gives each test its own headless context, renders scenes into it and compares images pixel by
 * pixel. SetUp must have made the context before render is called; render draws, reads the pixels
 * back and wraps them in an Image of the fixture's size. imagesNear limits both the worst channel
 * of a pixel and the mean over the image, so a few strong errors and a faint overall shift can be
 * bounded separately.
 */
#include "GLTestFixture.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include <GL/gl.h>

#include <Inventor/nodes/SoMaterial.h>
#include <Inventor/nodes/SoOrthographicCamera.h>

namespace orvane_test {

Image::Image(int w, int h, const RGBA & fill)
  : width(w), height(h), pixels(size_t(w) * size_t(h) * 4)
{
  for (int y = 0; y < h; y++) for (int x = 0; x < w; x++) this->set(x, y, fill);
}

RGBA
Image::at(int x, int y) const
{
  // Rows follow one another with 4 bytes per pixel: in an image 64 wide, (3, 2) starts at byte (2
  // * 64 + 3) * 4 = 524. x and y are not checked and must lie inside the image.
  const uint8_t * p = &this->pixels[(size_t(y) * size_t(this->width) + size_t(x)) * 4];
  return RGBA{ p[0], p[1], p[2], p[3] };
}

void
Image::set(int x, int y, const RGBA & c)
{
  uint8_t * p = &this->pixels[(size_t(y) * size_t(this->width) + size_t(x)) * 4];
  p[0] = c.r; p[1] = c.g; p[2] = c.b; p[3] = c.a;
}

::testing::AssertionResult
imagesNear(const Image & actual, const Image & expected, int maxdelta, double meandelta)
{
  if (actual.width != expected.width || actual.height != expected.height) {
    return ::testing::AssertionFailure()
      << "image sizes differ: " << actual.width << "x" << actual.height
      << " against " << expected.width << "x" << expected.height;
  }
  struct Bad { int delta, x, y; };
  std::vector<Bad> bad;
  double total = 0.0;
  for (int y = 0; y < actual.height; y++) {
    for (int x = 0; x < actual.width; x++) {
      const RGBA a = actual.at(x, y), e = expected.at(x, y);
      const int d = std::max({ std::abs(a.r - e.r), std::abs(a.g - e.g), std::abs(a.b - e.b) });
      total += std::abs(a.r - e.r) + std::abs(a.g - e.g) + std::abs(a.b - e.b);
      if (d > maxdelta) bad.push_back(Bad{ d, x, y });
    }
  }
  // The divisor counts three channels per pixel: in a 2x2 image with one channel off by 6, the
  // mean is 6 / 12 = 0.5.
  const double mean = total / (3.0 * double(actual.width) * double(actual.height));
  if (bad.empty() && mean <= meandelta) return ::testing::AssertionSuccess();
  std::sort(bad.begin(), bad.end(), [](const Bad & l, const Bad & r) { return l.delta > r.delta; });
  std::ostringstream out;
  out << bad.size() << " pixels differ by more than " << maxdelta
      << ", mean difference " << mean << " (allowed " << meandelta << ")";
  for (size_t i = 0; i < bad.size() && i < 10; i++) {
    const RGBA a = actual.at(bad[i].x, bad[i].y), e = expected.at(bad[i].x, bad[i].y);
    out << "\n  (" << bad[i].x << ", " << bad[i].y << "): got ("
        << int(a.r) << ", " << int(a.g) << ", " << int(a.b) << "), expected ("
        << int(e.r) << ", " << int(e.g) << ", " << int(e.b) << ")";
  }
  return ::testing::AssertionFailure() << out.str();
}

void
GLTest::SetUp(void)
{
  this->ctx.reset(new orvane::HeadlessGLContext(this->width, this->height));
  ASSERT_TRUE(this->ctx->isValid()) << this->ctx->getError();
}

void
GLTest::TearDown(void)
{
  this->ctx.reset();
}

Image
GLTest::render(SoNode * root, const SbColor & background)
{
  this->ctx->render(root, background);
  return Image(this->width, this->height, this->ctx->readPixels());
}

std::vector<unsigned int>
GLTest::glErrors(void)
{
  std::vector<unsigned int> errors;
  // The cap of 16 ends the loop where glGetError keeps returning an error, as it can without a
  // current context.
  GLenum err;
  while (errors.size() < 16 && (err = glGetError()) != GL_NO_ERROR) errors.push_back(err);
  return errors;
}

SoNode *
makeOrthoCamera(float xmin, float xmax, float ymin, float ymax)
{
  SoOrthographicCamera * camera = new SoOrthographicCamera;
  // From z = 10, with near 1 and far 20, the camera sees z from 9 down to -10.
  camera->position.setValue((xmin + xmax) / 2.0f, (ymin + ymax) / 2.0f, 10.0f);
  camera->height = ymax - ymin;
  camera->aspectRatio = (xmax - xmin) / (ymax - ymin);
  // Keeps Coin from adapting the view to the viewport's aspect, which could move the box's edges
  // away from the image's edges.
  camera->viewportMapping = SoCamera::LEAVE_ALONE;
  camera->nearDistance = 1.0f;
  camera->farDistance = 20.0f;
  return camera;
}

SoNode *
makeWhiteMaterial(void)
{
  SoMaterial * white = new SoMaterial;
  white->diffuseColor.setValue(1, 1, 1);
  return white;
}

} // namespace orvane_test
