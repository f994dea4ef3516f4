/*!
  \class PyxHeadlessGLContext PyxHeadlessGLContext.h DarezoZid/misc/PyxHeadlessGLContext.h
  \brief An OpenGL context without a window, on EGL or GLX.

  EGL's surfaceless Mesa platform needs neither a display server nor a
  GPU (llvmpipe), which is what batch jobs and CI have; GLX is the
  fallback for drivers without it, as long as an X display is open to
  the process.
*/

#include "DarezoZid/misc/PyxHeadlessGLContext.h"

#include <cstdint>
#include <cstdlib>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glx.h>

#ifndef EGL_PLATFORM_SURFACELESS_MESA
#define EGL_PLATFORM_SURFACELESS_MESA 0x31DD
#endif

namespace {

EGLDisplay
surfaceless_display(void)
{
  typedef EGLDisplay (*GetPlatformDisplayFunc)(EGLenum, void *, const EGLint *);
  GetPlatformDisplayFunc getplatformdisplay = reinterpret_cast<GetPlatformDisplayFunc>(
    eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getplatformdisplay) return EGL_NO_DISPLAY;
  return getplatformdisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, NULL);
}

// One connection to the X display for every GLX context of the process,
// left open as EGL's display is: closing it would unload the driver
// while Coin still holds its entry points. Made on the first GLX
// context, under the caller's lock (contexts are made on one thread at
// a time: the renderer's callers).
Display * glx_display = NULL;

Display *
shared_x_display(const char * name)
{
  if (!glx_display) glx_display = XOpenDisplay(name);
  return glx_display;
}

// Xlib's default handler ends the process on a failed GLX request;
// while a context is made, a failure is only noted.
bool glx_request_failed = false;

int
note_x_error(Display *, XErrorEvent *)
{
  glx_request_failed = true;
  return 0;
}

} // namespace

PyxHeadlessGLContext::PyxHeadlessGLContext(int width, int height, Platform platform)
  : chosen(AUTO), display(NULL), surface(NULL), context(NULL)
{
  if (platform != GLX && this->createEGL(width, height)) return;
  if (platform != EGL && this->createGLX(width, height)) return;
}

PyxHeadlessGLContext::~PyxHeadlessGLContext()
{
  this->destroy();
}

void
PyxHeadlessGLContext::destroy(void)
{
  if (this->chosen == EGL) this->destroyEGL();
  if (this->chosen == GLX) this->destroyGLX();
  this->chosen = AUTO;
}

// Keeps a freshly made context only if it can be made current: one that
// cannot is of no use to the renderer and is destroyed at once.
SbBool
PyxHeadlessGLContext::adopt(Platform platform, void * dpy, void * surf, void * ctx)
{
  this->display = dpy;
  this->surface = surf;
  this->context = ctx;
  this->chosen = platform;
  if (this->makeCurrent()) return TRUE;
  this->destroy();
  this->fail(platformName(platform), platform == EGL ? "eglMakeCurrent failed"
                                                     : "glXMakeContextCurrent failed");
  return FALSE;
}

const char *
PyxHeadlessGLContext::platformName(Platform platform)
{
  switch (platform) {
  case EGL: return "EGL";
  case GLX: return "GLX";
  default: return "none";
  }
}

void
PyxHeadlessGLContext::fail(const char * platform, const char * cause)
{
  if (this->error.getLength() > 0) this->error += "; ";
  this->error += platform;
  this->error += ": ";
  this->error += cause;
}

SbBool
PyxHeadlessGLContext::createEGL(int width, int height)
{
  EGLDisplay dpy = surfaceless_display();
  if (dpy == EGL_NO_DISPLAY) {
    this->fail("EGL", "no surfaceless Mesa display (EGL_MESA_platform_surfaceless)");
    return FALSE;
  }
  EGLint major = 0, minor = 0;
  if (!eglInitialize(dpy, &major, &minor)) {
    this->fail("EGL", "eglInitialize failed");
    return FALSE;
  }
  const EGLint configattribs[] = {
    EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
    EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
    EGL_DEPTH_SIZE, 24,
    EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
    EGL_NONE
  };
  EGLConfig config = NULL;
  EGLint numconfigs = 0;
  if (!eglChooseConfig(dpy, configattribs, &config, 1, &numconfigs) || numconfigs < 1) {
    this->fail("EGL", "no RGBA8 + depth pbuffer config for desktop OpenGL");
    return FALSE;
  }
  const EGLint pbufferattribs[] = { EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE };
  EGLSurface surf = eglCreatePbufferSurface(dpy, config, pbufferattribs);
  if (surf == EGL_NO_SURFACE) {
    this->fail("EGL", "eglCreatePbufferSurface failed");
    return FALSE;
  }
  if (!eglBindAPI(EGL_OPENGL_API)) {
    eglDestroySurface(dpy, surf);
    this->fail("EGL", "desktop OpenGL is not available (eglBindAPI)");
    return FALSE;
  }
  EGLContext ctx = eglCreateContext(dpy, config, EGL_NO_CONTEXT, NULL);
  if (ctx == EGL_NO_CONTEXT) {
    eglDestroySurface(dpy, surf);
    this->fail("EGL", "eglCreateContext failed");
    return FALSE;
  }
  return this->adopt(EGL, dpy, surf, ctx);
}

void
PyxHeadlessGLContext::destroyEGL(void)
{
  EGLDisplay dpy = static_cast<EGLDisplay>(this->display);
  eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(dpy, static_cast<EGLContext>(this->context));
  eglDestroySurface(dpy, static_cast<EGLSurface>(this->surface));
  // The display is shared by every context of the process (EGL hands
  // out one per platform), so it is not terminated here.
}

SbBool
PyxHeadlessGLContext::createGLX(int width, int height)
{
  const char * name = getenv("DISPLAY");
  if (!name || !*name) {
    this->fail("GLX", "no X display ($DISPLAY is not set)");
    return FALSE;
  }
  Display * dpy = shared_x_display(name);
  if (!dpy) {
    this->fail("GLX", "cannot open the X display of $DISPLAY");
    return FALSE;
  }
  const int configattribs[] = {
    GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
    GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_ALPHA_SIZE, 8,
    GLX_DEPTH_SIZE, 24,
    None
  };
  int numconfigs = 0;
  GLXFBConfig * configs = glXChooseFBConfig(dpy, DefaultScreen(dpy), configattribs, &numconfigs);
  if (!configs || numconfigs < 1) {
    if (configs) XFree(configs);
    this->fail("GLX", "no RGBA8 + depth pbuffer config");
    return FALSE;
  }
  GLXFBConfig config = configs[0];
  XFree(configs);
  const int pbufferattribs[] = { GLX_PBUFFER_WIDTH, width, GLX_PBUFFER_HEIGHT, height, None };
  glx_request_failed = false;
  int (*previous)(Display *, XErrorEvent *) = XSetErrorHandler(note_x_error);
  GLXPbuffer pbuffer = glXCreatePbuffer(dpy, config, pbufferattribs);
  GLXContext ctx = pbuffer ? glXCreateNewContext(dpy, config, GLX_RGBA_TYPE, NULL, True) : NULL;
  XSync(dpy, False);
  XSetErrorHandler(previous);
  if (!pbuffer || !ctx || glx_request_failed) {
    if (ctx) glXDestroyContext(dpy, ctx);
    if (pbuffer) glXDestroyPbuffer(dpy, pbuffer);
    this->fail("GLX", "cannot create a pbuffer and a context");
    return FALSE;
  }
  return this->adopt(GLX, dpy, reinterpret_cast<void *>(uintptr_t(pbuffer)), ctx);
}

void
PyxHeadlessGLContext::destroyGLX(void)
{
  Display * dpy = static_cast<Display *>(this->display);
  glXMakeContextCurrent(dpy, None, None, NULL);
  glXDestroyContext(dpy, static_cast<GLXContext>(this->context));
  glXDestroyPbuffer(dpy, GLXPbuffer(reinterpret_cast<uintptr_t>(this->surface)));
}

SbBool
PyxHeadlessGLContext::makeCurrent(void)
{
  if (this->chosen == EGL) {
    EGLSurface surf = static_cast<EGLSurface>(this->surface);
    return eglMakeCurrent(static_cast<EGLDisplay>(this->display), surf, surf,
                          static_cast<EGLContext>(this->context)) == EGL_TRUE;
  }
  if (this->chosen == GLX) {
    GLXPbuffer pbuffer = GLXPbuffer(reinterpret_cast<uintptr_t>(this->surface));
    return glXMakeContextCurrent(static_cast<Display *>(this->display), pbuffer, pbuffer,
                                 static_cast<GLXContext>(this->context)) == True;
  }
  return FALSE;
}

void
PyxHeadlessGLContext::doneCurrent(void)
{
  if (this->chosen == EGL) {
    eglMakeCurrent(static_cast<EGLDisplay>(this->display), EGL_NO_SURFACE, EGL_NO_SURFACE,
                   EGL_NO_CONTEXT);
  }
  if (this->chosen == GLX) {
    glXMakeContextCurrent(static_cast<Display *>(this->display), None, None, NULL);
  }
}
