/*!
  \class SoHeadlessRenderer SoHeadlessRenderer.h DarezoZid/misc/SoHeadlessRenderer.h
  \brief Renders a scene graph into memory, without a window or a display.

  Coin's SoOffscreenRenderer needs an X display. This renderer makes its
  own OpenGL context: EGL on Mesa's surfaceless platform (no display, no
  GPU needed), or GLX on the display of $DISPLAY where EGL gives none.
  The context is made once and reused for every frame, whatever the
  size: the scene is drawn into a framebuffer object of the viewport's
  size, which is made again only when the size or the colour format
  changes.

  \code
  SoHeadlessRenderer renderer(SbViewportRegion(512, 512));
  if (!renderer.isValid()) { fprintf(stderr, "%s\n", renderer.getError().getString()); ... }
  renderer.render(root);                        // root holds a camera and a light
  const unsigned char * rgba = renderer.getBuffer();   // 512 x 512 x 4, bottom row first
  \endcode

  The background is cleared to getBackgroundColor() with alpha
  getBackgroundAlpha() (0 by default) before each frame, and depth
  testing is on, as in Coin's viewers. With setFloatBuffer(TRUE) the
  scene is drawn into 32-bit float colour, read with getFloatBuffer():
  neither clamped nor rounded to 8 bits (getBuffer() still gives bytes).

  The renderer has a Coin cache context id of its own
  (getCacheContext()). When it is destroyed, Coin and the library are
  told that the context goes away (SoContextHandler::destructingContext)
  while it is still current, so the textures and other OpenGL objects
  the scene made in it are freed; the scene may be rendered again by
  another renderer.

  Several renderers may live in one process and on several threads (one
  thread per renderer at a time). The first frame of each renderer is
  drawn under a process-wide lock, since Coin sets up an action class's
  methods on its first apply without one; later frames take no lock.
*/

#include "DarezoZid/misc/SoHeadlessRenderer.h"

#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include <GL/gl.h>

#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/elements/SoGLCacheContextElement.h>
#include <Inventor/misc/SoContextHandler.h>
#include <Inventor/nodes/SoNode.h>

#include "DarezoZid/misc/PyxFramebuffer.h"
#include "DarezoZid/misc/PyxHeadlessGLContext.h"
#include "DarezoZid/misc/PyxOutOfMemory.h"

namespace {

// A small default framebuffer: every frame is drawn into a framebuffer
// object of its own size.
const int SURFACE_SIZE = 16;

// Coin sets up an action class's methods on its first apply, without a
// lock; the first frame of a renderer may be the first apply of several
// classes (the render action, and those its traversal applies).
std::mutex firstframemutex;

PyxHeadlessGLContext::Platform
context_platform(SoHeadlessRenderer::Platform platform)
{
  switch (platform) {
  case SoHeadlessRenderer::EGL: return PyxHeadlessGLContext::EGL;
  case SoHeadlessRenderer::GLX: return PyxHeadlessGLContext::GLX;
  default: return PyxHeadlessGLContext::AUTO;
  }
}

} // namespace

class SoHeadlessRendererP {
public:
  SbBool ensureFramebuffer(void);
  void readBack(void);

  std::unique_ptr<PyxHeadlessGLContext> context;
  std::unique_ptr<PyxFramebuffer> framebuffer;
  SoGLRenderAction * action = NULL;
  uint32_t cachecontext = 0;
  SbViewportRegion region;
  SbColor background = SbColor(0.0f, 0.0f, 0.0f);
  float backgroundalpha = 0.0f;
  SbBool floating = FALSE;
  bool rendered = false;              // the first frame is drawn
  SbString error;
  std::vector<unsigned char> bytes;
  std::vector<float> floats;
};

// A framebuffer of the viewport's size and the colour format asked for,
// bound; the context is current.
SbBool
SoHeadlessRendererP::ensureFramebuffer(void)
{
  const SbVec2s size = this->region.getViewportSizePixels();
  PyxFramebuffer * current = this->framebuffer.get();
  if (!current || current->getWidth() != size[0] || current->getHeight() != size[1] ||
      current->isFloating() != bool(this->floating)) {
    this->framebuffer.reset();
    this->framebuffer.reset(new PyxFramebuffer(this->cachecontext, size[0], size[1],
                                               this->floating));
    if (!this->framebuffer->isValid()) {
      this->error = this->framebuffer->getError().c_str();
      this->framebuffer.reset();
      return FALSE;
    }
    return TRUE;
  }
  current->bind();
  return TRUE;
}

void
SoHeadlessRendererP::readBack(void)
{
  this->framebuffer->readPixels(this->bytes);
  if (this->floating) this->framebuffer->readPixels(this->floats);
  else this->floats.clear();
}

/*!
  Makes the OpenGL context: on EGL's surfaceless platform, else on GLX
  (\a platform AUTO), or only on the platform named. isValid() tells
  whether it worked, getError() why not.
*/
SoHeadlessRenderer::SoHeadlessRenderer(const SbViewportRegion & region, Platform platform)
  : pimpl(new SoHeadlessRendererP)
{
  this->pimpl->region = region;
  this->pimpl->context.reset(
    new PyxHeadlessGLContext(SURFACE_SIZE, SURFACE_SIZE, context_platform(platform)));
  if (!this->pimpl->context->isValid()) {
    this->pimpl->error = this->pimpl->context->getError();
    return;
  }
  this->pimpl->cachecontext = SoGLCacheContextElement::getUniqueCacheContext();
  this->pimpl->action = new SoGLRenderAction(region);
  this->pimpl->action->setCacheContext(this->pimpl->cachecontext);
}

/*!
  Frees what the scenes rendered made in the context (with it current),
  then the context.
*/
SoHeadlessRenderer::~SoHeadlessRenderer()
{
  if (this->isValid() && this->pimpl->context->makeCurrent()) {
    this->pimpl->framebuffer.reset();
    SoContextHandler::destructingContext(this->pimpl->cachecontext);
    this->pimpl->context->doneCurrent();
  }
  delete this->pimpl->action;
  delete this->pimpl;
}

/*!
  Whether the OpenGL context could be made.
*/
SbBool
SoHeadlessRenderer::isValid(void) const
{
  return this->pimpl->context->isValid();
}

/*!
  Why the context could not be made, or why the last render() failed.
*/
const SbString &
SoHeadlessRenderer::getError(void) const
{
  return this->pimpl->error;
}

/*!
  The platform of the context: EGL or GLX (AUTO when there is none).
*/
SoHeadlessRenderer::Platform
SoHeadlessRenderer::getPlatform(void) const
{
  switch (this->pimpl->context->getPlatform()) {
  case PyxHeadlessGLContext::EGL: return EGL;
  case PyxHeadlessGLContext::GLX: return GLX;
  default: return AUTO;
  }
}

/*!
  The size of the images from the next render() on.
*/
void
SoHeadlessRenderer::setViewportRegion(const SbViewportRegion & region)
{
  this->pimpl->region = region;
}

const SbViewportRegion &
SoHeadlessRenderer::getViewportRegion(void) const
{
  return this->pimpl->region;
}

void
SoHeadlessRenderer::setBackgroundColor(const SbColor & color)
{
  this->pimpl->background = color;
}

const SbColor &
SoHeadlessRenderer::getBackgroundColor(void) const
{
  return this->pimpl->background;
}

/*!
  The alpha the image is cleared to: 0 (the default) leaves the
  background transparent where nothing is drawn.
*/
void
SoHeadlessRenderer::setBackgroundAlpha(float alpha)
{
  this->pimpl->backgroundalpha = alpha;
}

float
SoHeadlessRenderer::getBackgroundAlpha(void) const
{
  return this->pimpl->backgroundalpha;
}

/*!
  Draws into 32-bit float colour from the next render() on, read with
  getFloatBuffer().
*/
void
SoHeadlessRenderer::setFloatBuffer(SbBool flag)
{
  this->pimpl->floating = flag;
}

SbBool
SoHeadlessRenderer::isFloatBuffer(void) const
{
  return this->pimpl->floating;
}

/*!
  Clears the image and renders \a scene into it; the scene needs a
  camera and light of its own. Returns FALSE, with the cause in
  getError(), when there is no context or framebuffer, or when the scene
  left the framebuffer unbound.
*/
SbBool
SoHeadlessRenderer::render(SoNode * scene)
{
  SoHeadlessRendererP * p = this->pimpl;
  p->error = "";
  if (!this->isValid()) {
    p->error = p->context->getError();
    return FALSE;
  }
  if (!p->context->makeCurrent()) {
    p->error = "cannot make the OpenGL context current";
    return FALSE;
  }
  if (!p->ensureFramebuffer()) return FALSE;
  const SbVec2s size = p->region.getViewportSizePixels();
  glViewport(0, 0, size[0], size[1]);
  // Coin leaves the depth test to the host, as its viewers and
  // SoOffscreenRenderer do: without it, the faces drawn last cover the
  // nearer ones.
  glEnable(GL_DEPTH_TEST);
  glClearColor(p->background[0], p->background[1], p->background[2], p->backgroundalpha);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  p->action->setViewportRegion(p->region);
  scene->ref();
  if (p->rendered) {
    p->action->apply(scene);
  }
  else {
    std::lock_guard<std::mutex> lock(firstframemutex);
    p->action->apply(scene);
    p->rendered = true;
  }
  scene->unrefNoDelete();
  glFinish();
  if (!p->framebuffer->isBound()) {
    p->error = "the scene unbound the renderer's framebuffer";
    return FALSE;
  }
  // The image's room is the last thing a frame asks for: without it the
  // frame is lost, not the program.
  try {
    PyxOutOfMemory::throwIfInjected(PyxOutOfMemory::IMAGE_ALLOCATION);
    p->readBack();
  }
  catch (const std::bad_alloc &) {
    std::vector<unsigned char>().swap(p->bytes);
    std::vector<float>().swap(p->floats);
    p->framebuffer->release();
    p->error = "out of memory reading the image back";
    return FALSE;
  }
  p->framebuffer->release();
  return TRUE;
}

/*!
  The last image as RGBA bytes, width x height x 4, bottom row first;
  NULL before the first successful render().
*/
const unsigned char *
SoHeadlessRenderer::getBuffer(void) const
{
  return this->pimpl->bytes.empty() ? NULL : this->pimpl->bytes.data();
}

/*!
  The last image as RGBA floats, bottom row first, when it was drawn
  into a float buffer (setFloatBuffer()); NULL otherwise.
*/
const float *
SoHeadlessRenderer::getFloatBuffer(void) const
{
  return this->pimpl->floats.empty() ? NULL : this->pimpl->floats.data();
}

/*!
  The action render() applies, kept for the renderer's life so that
  Coin's caches persist between frames.
*/
SoGLRenderAction *
SoHeadlessRenderer::getGLRenderAction(void) const
{
  return this->pimpl->action;
}

/*!
  The Coin cache context id of the renderer's context (for
  cc_glglue_instance()).
*/
uint32_t
SoHeadlessRenderer::getCacheContext(void) const
{
  return this->pimpl->cachecontext;
}

/*!
  Makes the renderer's context current on the calling thread, for an
  application's own OpenGL calls.
*/
SbBool
SoHeadlessRenderer::makeCurrent(void)
{
  return this->isValid() && this->pimpl->context->makeCurrent();
}

/*!
  The GL_RENDERER string of the context ("llvmpipe (LLVM 15.0.6, 256
  bits)" on Mesa's software rasteriser).
*/
SbString
SoHeadlessRenderer::getRendererName(void)
{
  if (!this->makeCurrent()) return SbString();
  const GLubyte * name = glGetString(GL_RENDERER);
  return name ? SbString(reinterpret_cast<const char *>(name)) : SbString();
}
