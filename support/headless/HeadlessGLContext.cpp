/*
 * Renders Coin scenes into an offscreen GL context and reads the pixels back. The constructor ties
 * the platform context to a fresh Coin cache context id and a render action using that id.
 * Rendering and reading each make the context current first, so callers may switch between
 * instances. Separately, one process-wide filter stands in front of Coin's debug message handler
 * and forwards what it does not drop.
 */
#include "headless/HeadlessGLContext.h"

#include <cstring>

#include <GL/gl.h>

#include <Inventor/SbViewportRegion.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/elements/SoGLCacheContextElement.h>
#include <Inventor/errors/SoDebugError.h>
#include <Inventor/misc/SoContextHandler.h>

#include "DarezoZid/misc/PyxHeadlessGLContext.h"

namespace orvane {

namespace {

SoErrorCB * previous_handler = NULL;
void * previous_closure = NULL;

void
noise_filter(const SoError * error, void * data)
{
  // The cast holds because this handler is installed through SoDebugError only.
  const SoDebugError * debugerror = static_cast<const SoDebugError *>(error);
  if (HeadlessGLContext::isGLXNoise(debugerror->getDebugString().getString())) return;
  if (previous_handler) previous_handler(error, previous_closure);
}

} // namespace

HeadlessGLContext::HeadlessGLContext(int w, int h)
  : width(w), height(h), valid(false), platform(new PyxHeadlessGLContext(w, h)),
    cachecontext(0), action(NULL)
{
  // On failure the action stays NULL and valid stays false, which render() and readPixels() check
  // before touching GL.
  if (!this->platform->isValid()) {
    this->error = this->platform->getError().getString();
    return;
  }
  this->cachecontext = SoGLCacheContextElement::getUniqueCacheContext();
  this->action = new SoGLRenderAction(SbViewportRegion(short(w), short(h)));
  this->action->setCacheContext(this->cachecontext);
  this->valid = true;
}

HeadlessGLContext::~HeadlessGLContext()
{
  this->destroy();
}

void
HeadlessGLContext::destroy(void)
{
  if (this->valid) {
    // Coin and the library free their GL objects of this context now,
    // so it must be current.
    this->makeCurrent();
    SoContextHandler::destructingContext(this->cachecontext);
  }
  // Repeating destroy() is harmless: valid is false by then, the action NULL and the platform
  // pointer empty.
  delete this->action;
  this->action = NULL;
  this->platform.reset();
  this->valid = false;
}

bool
HeadlessGLContext::makeCurrent(void)
{
  return this->platform && this->platform->makeCurrent();
}

void
HeadlessGLContext::render(SoNode * root, const SbColor & background)
{
  if (!this->valid || !this->makeCurrent()) return;
  glViewport(0, 0, this->width, this->height);
  // Coin leaves the depth test to the host, as its viewers and
  // SoOffscreenRenderer do: without it, the faces drawn last cover the
  // nearer ones.
  glEnable(GL_DEPTH_TEST);
  glClearColor(background[0], background[1], background[2], 0.0f);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  this->action->setViewportRegion(SbViewportRegion(short(this->width), short(this->height)));
  this->action->apply(root);
  glFinish();
}

std::vector<uint8_t>
HeadlessGLContext::readPixels(void)
{
  // Zero-filled, so a failed read still returns the full size: 16 x 16 gives 1024 zero bytes.
  std::vector<uint8_t> pixels(size_t(this->width) * size_t(this->height) * 4);
  if (!this->valid || !this->makeCurrent()) return pixels;
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, this->width, this->height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

std::string
HeadlessGLContext::rendererName(void)
{
  const GLubyte * name = glGetString(GL_RENDERER);
  // glGetString gives NULL without a current context; the result is then empty.
  return name ? reinterpret_cast<const char *>(name) : std::string();
}

bool
HeadlessGLContext::isGLXNoise(const char * text)
{
  // Case matters: "glXChooseVisual" matches, "glxglue" alone does not.
  return strstr(text, "GLX") != NULL || strstr(text, "glX") != NULL ||
    strstr(text, "X display") != NULL || strstr(text, "XOpenDisplay") != NULL;
}

void
HeadlessGLContext::filterGLXNoise(void)
{
  static bool installed = false;
  // A second installation would save noise_filter as its own predecessor, and forwarding would
  // recurse without end.
  if (installed) return;
  installed = true;
  previous_handler = SoDebugError::getHandlerCallback();
  previous_closure = SoDebugError::getHandlerData();
  SoDebugError::setHandlerCallback(noise_filter, NULL);
}

} // namespace orvane
