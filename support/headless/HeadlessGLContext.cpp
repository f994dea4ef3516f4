/*
 * Builds an EGL display, config, pbuffer and context one after the other, then a Coin render
 * action tied to its own cache id. A step that fails leaves its reason in error and valid false,
 * and render and readPixels then do no GL work. Both make the context current first, so calls on
 * several objects may interleave. On teardown Coin's GL objects go while the context is still
 * current, then the context and its surface. The message filter at the end is process-wide and
 * tied to no object.
 */
#include "headless/HeadlessGLContext.h"

#include <cstring>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <Inventor/SbViewportRegion.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/elements/SoGLCacheContextElement.h>
#include <Inventor/errors/SoDebugError.h>
#include <Inventor/misc/SoContextHandler.h>

#ifndef EGL_PLATFORM_SURFACELESS_MESA
#define EGL_PLATFORM_SURFACELESS_MESA 0x31DD
#endif

namespace orvane {

namespace {

// Looks up an extension entry point at run time; without it the result is EGL_NO_DISPLAY, which
// the constructor reports as an error.
EGLDisplay
surfaceless_display(void)
{
  typedef EGLDisplay (*GetPlatformDisplayFunc)(EGLenum, void *, const EGLint *);
  GetPlatformDisplayFunc getplatformdisplay = reinterpret_cast<GetPlatformDisplayFunc>(
    eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getplatformdisplay) return EGL_NO_DISPLAY;
  return getplatformdisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, NULL);
}

// What filterGLXNoise found installed; noise_filter forwards to it with this closure, not with its
// own data argument.
SoErrorCB * previous_handler = NULL;
void * previous_closure = NULL;

void
noise_filter(const SoError * error, void * data)
{
  const SoDebugError * debugerror = static_cast<const SoDebugError *>(error);
  if (HeadlessGLContext::isGLXNoise(debugerror->getDebugString().getString())) return;
  if (previous_handler) previous_handler(error, previous_closure);
}

} // namespace

HeadlessGLContext::HeadlessGLContext(int w, int h)
  : width(w), height(h), valid(false), display(EGL_NO_DISPLAY),
    config(NULL), surface(EGL_NO_SURFACE), context(EGL_NO_CONTEXT),
    cachecontext(0), action(NULL)
{
  EGLDisplay dpy = surfaceless_display();
  if (dpy == EGL_NO_DISPLAY) {
    this->error = "EGL: no surfaceless Mesa display (EGL_MESA_platform_surfaceless)";
    return;
  }
  // Each handle goes into its member as soon as it exists, so that destroy can release what was
  // made when a later step fails.
  this->display = dpy;
  EGLint major = 0, minor = 0;
  if (!eglInitialize(dpy, &major, &minor)) {
    this->error = "EGL: eglInitialize failed";
    return;
  }
  const EGLint configattribs[] = {
    EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
    EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
    EGL_DEPTH_SIZE, 24,
    EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
    EGL_NONE
  };
  EGLConfig cfg = NULL;
  EGLint numconfigs = 0;
  // eglChooseConfig also succeeds when nothing matches, hence the check of the count.
  if (!eglChooseConfig(dpy, configattribs, &cfg, 1, &numconfigs) || numconfigs < 1) {
    this->error = "EGL: no RGBA8 + depth pbuffer config for desktop OpenGL";
    return;
  }
  this->config = cfg;
  const EGLint pbufferattribs[] = { EGL_WIDTH, w, EGL_HEIGHT, h, EGL_NONE };
  EGLSurface surf = eglCreatePbufferSurface(dpy, cfg, pbufferattribs);
  if (surf == EGL_NO_SURFACE) {
    this->error = "EGL: eglCreatePbufferSurface failed";
    return;
  }
  this->surface = surf;
  // Must come before eglCreateContext, which makes a context for the bound API; EGL starts out
  // with OpenGL ES.
  if (!eglBindAPI(EGL_OPENGL_API)) {
    this->error = "EGL: desktop OpenGL is not available (eglBindAPI)";
    return;
  }
  EGLContext ctx = eglCreateContext(dpy, cfg, EGL_NO_CONTEXT, NULL);
  if (ctx == EGL_NO_CONTEXT) {
    this->error = "EGL: eglCreateContext failed";
    return;
  }
  this->context = ctx;
  if (!eglMakeCurrent(dpy, surf, surf, ctx)) {
    this->error = "EGL: eglMakeCurrent failed";
    return;
  }
  this->cachecontext = SoGLCacheContextElement::getUniqueCacheContext();
  // The region takes shorts, so width and height must not exceed 32767.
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
  EGLDisplay dpy = static_cast<EGLDisplay>(this->display);
  if (this->valid) {
    // Coin and the library free their GL objects of this context now,
    // so it must be current.
    this->makeCurrent();
    SoContextHandler::destructingContext(this->cachecontext);
  }
  delete this->action;
  this->action = NULL;
  if (dpy != EGL_NO_DISPLAY) {
    // Unbinds whatever context this thread has current, even another object's, which then needs
    // makeCurrent before direct GL calls. EGL would put off destroying a context that is still
    // current.
    eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (this->context != EGL_NO_CONTEXT) eglDestroyContext(dpy, static_cast<EGLContext>(this->context));
    if (this->surface != EGL_NO_SURFACE) eglDestroySurface(dpy, static_cast<EGLSurface>(this->surface));
    // The display is shared by every context of the process (EGL hands
    // out one per platform), so it is not terminated here.
  }
  this->valid = false;
}

bool
HeadlessGLContext::makeCurrent(void)
{
  if (this->display == EGL_NO_DISPLAY || this->context == EGL_NO_CONTEXT) return false;
  return eglMakeCurrent(static_cast<EGLDisplay>(this->display),
                        static_cast<EGLSurface>(this->surface),
                        static_cast<EGLSurface>(this->surface),
                        static_cast<EGLContext>(this->context)) == EGL_TRUE;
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
  // Zero-filled at full size, so a failed read still has the usual length: 16 x 16 gives 1024 zero
  // bytes.
  std::vector<uint8_t> pixels(size_t(this->width) * size_t(this->height) * 4);
  if (!this->valid || !this->makeCurrent()) return pixels;
  // Rows must be packed tightly to fit the vector: with an alignment of 8 left by other code, a 5
  // pixel row would take 24 bytes instead of 20.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, this->width, this->height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

std::string
HeadlessGLContext::rendererName(void)
{
  // Null when no context is current; the caller then gets an empty string.
  const GLubyte * name = glGetString(GL_RENDERER);
  return name ? reinterpret_cast<const char *>(name) : std::string();
}

// Case-sensitive search for any of four substrings, so a function name such as glXQueryVersion
// matches through glX. The text must not be null.
bool
HeadlessGLContext::isGLXNoise(const char * text)
{
  return strstr(text, "GLX") != NULL || strstr(text, "glX") != NULL ||
    strstr(text, "X display") != NULL || strstr(text, "XOpenDisplay") != NULL;
}

void
HeadlessGLContext::filterGLXNoise(void)
{
  static bool installed = false;
  // A second installation would save noise_filter as its own previous handler, and it would then
  // call itself without end.
  if (installed) return;
  installed = true;
  previous_handler = SoDebugError::getHandlerCallback();
  previous_closure = SoDebugError::getHandlerData();
  SoDebugError::setHandlerCallback(noise_filter, NULL);
}

} // namespace orvane
