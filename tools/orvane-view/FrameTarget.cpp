/*
 * Keeps one framebuffer for as long as the size asked for stays the same, and draws a finished
 * image into the window with the fixed-function pipeline.
 */
#include "FrameTarget.h"

#include <GL/gl.h>
#include <GL/glext.h>

namespace orvane_view {

void
FrameTarget::bindAt(uint32_t context, int width, int height)
{
  if (this->framebuffer && this->width == width && this->height == height) {
    this->framebuffer->bind();
    return;
  }
  // The old framebuffer is freed before the new one is made, so the two never take memory
  // together.
  this->framebuffer.reset();
  this->framebuffer.reset(new orvane_tools::FloatFramebuffer(context, width, height));
  this->width = width;
  this->height = height;
}

void
copyImageToWindow(const std::vector<uint8_t> & image, int width, int height, const SbVec2s & size)
{
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_TEXTURE_3D);
  glDisable(GL_FRAGMENT_PROGRAM_ARB);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glViewport(0, 0, size[0], size[1]);
  // With both matrices the identity, this is the viewport's lower left corner, where the image's
  // bottom row starts.
  glRasterPos2f(-1.0f, -1.0f);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // An image 400 wide in a window 800 wide gets a zoom of 2.
  glPixelZoom(float(size[0]) / float(width), float(size[1]) / float(height));
  glDrawPixels(width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopAttrib();
}

} // namespace orvane_view
