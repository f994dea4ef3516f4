/*!
  \class PyxFramebuffer PyxFramebuffer.h DarezoZid/misc/PyxFramebuffer.h
  \brief An offscreen colour and depth buffer of a given size.

  SoHeadlessRenderer draws into one, so that its context's own surface
  never has to change size, and the tools draw their float images into
  one.
*/

#include "DarezoZid/misc/PyxFramebuffer.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <Inventor/C/glue/gl.h>

// Creates a framebuffer object with colour and depth renderbuffers and switches drawing and
// reading to it and back. The constructor and bind() save the current framebuffer, draw buffer and
// read buffer; release() restores them, and so does the destructor if the framebuffer is still
// bound. bind() therefore belongs after a release(): called twice in a row, it would save this
// framebuffer as its own predecessor. readPixels() reads from whatever is bound, so this
// framebuffer has to be bound when it is called.
PyxFramebuffer::PyxFramebuffer(uint32_t contextid, int width, int height, bool floating)
  : glue(cc_glglue_instance(int(contextid))), width(width), height(height),
    floating(floating), valid(false), framebuffer(0), colour(0), depth(0)
{
  if (!cc_glglue_has_framebuffer_objects(this->glue)) {
    this->error = "the OpenGL context has no framebuffer objects";
    return;
  }
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &this->previousframebuffer);
  glGetIntegerv(GL_DRAW_BUFFER, &this->previousdraw);
  glGetIntegerv(GL_READ_BUFFER, &this->previousread);
  cc_glglue_glGenFramebuffers(this->glue, 1, &this->framebuffer);
  cc_glglue_glBindFramebuffer(this->glue, GL_FRAMEBUFFER, this->framebuffer);
  cc_glglue_glGenRenderbuffers(this->glue, 1, &this->colour);
  cc_glglue_glBindRenderbuffer(this->glue, GL_RENDERBUFFER, this->colour);
  cc_glglue_glRenderbufferStorage(this->glue, GL_RENDERBUFFER, floating ? GL_RGBA32F : GL_RGBA8,
                                  width, height);
  cc_glglue_glFramebufferRenderbuffer(this->glue, GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                      GL_RENDERBUFFER, this->colour);
  cc_glglue_glGenRenderbuffers(this->glue, 1, &this->depth);
  cc_glglue_glBindRenderbuffer(this->glue, GL_RENDERBUFFER, this->depth);
  cc_glglue_glRenderbufferStorage(this->glue, GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
  cc_glglue_glFramebufferRenderbuffer(this->glue, GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                      GL_RENDERBUFFER, this->depth);
  GLenum status = cc_glglue_glCheckFramebufferStatus(this->glue, GL_FRAMEBUFFER);
  // On failure the new framebuffer stays bound and its buffers stay allocated until the destructor
  // restores the earlier binding and deletes them. The status is printed in decimal:
  // GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT (0x8CD6) reads 36054.
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    this->error = std::string("a ") + (floating ? "float" : "RGBA8") +
      " framebuffer is incomplete (status " + std::to_string(status) + ")";
    return;
  }
  // Float colour is neither clamped when written nor when read.
  glDrawBuffer(GL_COLOR_ATTACHMENT0);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  this->valid = true;
}

PyxFramebuffer::~PyxFramebuffer()
{
  // Zero means the constructor stopped before saving or creating anything. The saved values are
  // then still 0, and release() would set the draw buffer to GL_NONE.
  if (this->framebuffer == 0) return;
  if (this->isBound()) this->release();
  cc_glglue_glDeleteRenderbuffers(this->glue, 1, &this->depth);
  cc_glglue_glDeleteRenderbuffers(this->glue, 1, &this->colour);
  cc_glglue_glDeleteFramebuffers(this->glue, 1, &this->framebuffer);
}

void
PyxFramebuffer::bind(void)
{
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &this->previousframebuffer);
  glGetIntegerv(GL_DRAW_BUFFER, &this->previousdraw);
  glGetIntegerv(GL_READ_BUFFER, &this->previousread);
  cc_glglue_glBindFramebuffer(this->glue, GL_FRAMEBUFFER, this->framebuffer);
  glDrawBuffer(GL_COLOR_ATTACHMENT0);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
}

void
PyxFramebuffer::release(void)
{
  // The framebuffer goes first because the draw and read buffer settings belong to the one that is
  // bound.
  cc_glglue_glBindFramebuffer(this->glue, GL_FRAMEBUFFER, GLuint(this->previousframebuffer));
  glDrawBuffer(GLenum(this->previousdraw));
  glReadBuffer(GLenum(this->previousread));
}

bool
PyxFramebuffer::isBound(void) const
{
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  return GLuint(bound) == this->framebuffer;
}

void
PyxFramebuffer::readPixels(std::vector<float> & rgba) const
{
  // Widened before multiplying: 32768 x 32768 x 4 is 2^32, too large for a 32-bit int.
  rgba.resize(size_t(this->width) * size_t(this->height) * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, this->width, this->height, GL_RGBA, GL_FLOAT, rgba.data());
}

void
PyxFramebuffer::readPixels(std::vector<uint8_t> & rgba) const
{
  rgba.resize(size_t(this->width) * size_t(this->height) * 4);
  // Rows must follow each other without padding: three pixels take 12 bytes, which a pack
  // alignment of 8 left by other code would stretch to 16, running past the vector's end.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, this->width, this->height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
}
