/*
 * Gives a GL context an offscreen target of 32-bit float colour and 24-bit depth, whose pixels can
 * be read back unclamped. Construction builds the target and leaves it bound; after that,
 * release() and bind() switch between it and whatever was bound before. The framebuffer, draw
 * buffer and read buffer saved at construction or by the last bind() are what release() puts back,
 * so the two must alternate. The context must be current for all of it, destruction included.
 */
#include "FloatFramebuffer.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <Inventor/C/glue/gl.h>

namespace orvane_tools {

FloatFramebuffer::FloatFramebuffer(uint32_t contextid, int width, int height)
  : glue(cc_glglue_instance(int(contextid))), width(width), height(height), valid(false),
    framebuffer(0), colour(0), depth(0)
{
  if (!cc_glglue_has_framebuffer_objects(this->glue)) {
    this->error = "the OpenGL context has no framebuffer objects";
    return;
  }
  // Saved before the new framebuffer is bound, since the draw and read buffers are part of each
  // framebuffer's own state.
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &this->previousframebuffer);
  glGetIntegerv(GL_DRAW_BUFFER, &this->previousdraw);
  glGetIntegerv(GL_READ_BUFFER, &this->previousread);
  cc_glglue_glGenFramebuffers(this->glue, 1, &this->framebuffer);
  cc_glglue_glBindFramebuffer(this->glue, GL_FRAMEBUFFER, this->framebuffer);
  cc_glglue_glGenRenderbuffers(this->glue, 1, &this->colour);
  cc_glglue_glBindRenderbuffer(this->glue, GL_RENDERBUFFER, this->colour);
  cc_glglue_glRenderbufferStorage(this->glue, GL_RENDERBUFFER, GL_RGBA32F, width, height);
  cc_glglue_glFramebufferRenderbuffer(this->glue, GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                      GL_RENDERBUFFER, this->colour);
  cc_glglue_glGenRenderbuffers(this->glue, 1, &this->depth);
  cc_glglue_glBindRenderbuffer(this->glue, GL_RENDERBUFFER, this->depth);
  cc_glglue_glRenderbufferStorage(this->glue, GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
  cc_glglue_glFramebufferRenderbuffer(this->glue, GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                      GL_RENDERBUFFER, this->depth);
  GLenum status = cc_glglue_glCheckFramebufferStatus(this->glue, GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    this->error = "a float framebuffer is incomplete (status " + std::to_string(status) + ")";
    return;
  }
  // Float colour is neither clamped when written nor when read.
  glDrawBuffer(GL_COLOR_ATTACHMENT0);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  this->valid = true;
}

FloatFramebuffer::~FloatFramebuffer()
{
  // Zero means the constructor stopped before creating anything. An incomplete framebuffer has a
  // name and is cleaned up below like a complete one.
  if (this->framebuffer == 0) return;
  // Restores the earlier target only if this one is still current, so another framebuffer bound
  // meanwhile stays in place.
  if (this->isBound()) this->release();
  cc_glglue_glDeleteRenderbuffers(this->glue, 1, &this->depth);
  cc_glglue_glDeleteRenderbuffers(this->glue, 1, &this->colour);
  cc_glglue_glDeleteFramebuffers(this->glue, 1, &this->framebuffer);
}

void
FloatFramebuffer::bind(void)
{
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &this->previousframebuffer);
  glGetIntegerv(GL_DRAW_BUFFER, &this->previousdraw);
  glGetIntegerv(GL_READ_BUFFER, &this->previousread);
  cc_glglue_glBindFramebuffer(this->glue, GL_FRAMEBUFFER, this->framebuffer);
  glDrawBuffer(GL_COLOR_ATTACHMENT0);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
}

void
FloatFramebuffer::release(void)
{
  // The framebuffer comes first, because the two calls after it act on the one that is bound.
  cc_glglue_glBindFramebuffer(this->glue, GL_FRAMEBUFFER, GLuint(this->previousframebuffer));
  glDrawBuffer(GLenum(this->previousdraw));
  glReadBuffer(GLenum(this->previousread));
}

bool
FloatFramebuffer::isBound(void) const
{
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  return GLuint(bound) == this->framebuffer;
}

void
FloatFramebuffer::readPixels(std::vector<float> & rgba) const
{
  // Four floats per pixel, so 64 x 64 pixels need 16384. The pixels come from the framebuffer
  // bound for reading, so this one must be bound; rows run from the bottom up.
  rgba.resize(size_t(this->width) * size_t(this->height) * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, this->width, this->height, GL_RGBA, GL_FLOAT, rgba.data());
}

} // namespace orvane_tools
