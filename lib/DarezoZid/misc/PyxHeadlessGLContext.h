#ifndef ORVANE_PYXHEADLESSGLCONTEXT_H
#define ORVANE_PYXHEADLESSGLCONTEXT_H

/* Orvane: volume rendering for Coin. */

#include <Inventor/SbString.h>

// A desktop OpenGL context that needs no window: EGL on Mesa's
// surfaceless platform, or, where EGL gives none, GLX on the X display
// of $DISPLAY. Either has an RGBA8 + depth pbuffer of the given size as
// its default framebuffer. Only the context: Coin's cache context id
// and the release of GL objects are the owner's business.
class PyxHeadlessGLContext {
public:
  enum Platform { AUTO, EGL, GLX };

  PyxHeadlessGLContext(int width, int height, Platform platform = AUTO);
  ~PyxHeadlessGLContext();

  SbBool isValid(void) const { return this->chosen != AUTO; }
  // Why no context could be made (each platform tried).
  const SbString & getError(void) const { return this->error; }
  // EGL or GLX once valid.
  Platform getPlatform(void) const { return this->chosen; }
  static const char * platformName(Platform platform);

  SbBool makeCurrent(void);
  // Leaves no context current on this thread.
  void doneCurrent(void);

private:
  PyxHeadlessGLContext(const PyxHeadlessGLContext &);
  PyxHeadlessGLContext & operator=(const PyxHeadlessGLContext &);

  SbBool createEGL(int width, int height);
  SbBool createGLX(int width, int height);
  SbBool adopt(Platform platform, void * dpy, void * surf, void * ctx);
  void destroy(void);
  void destroyEGL(void);
  void destroyGLX(void);
  void fail(const char * platform, const char * cause);

  Platform chosen;
  SbString error;
  void * display;   // EGLDisplay or Display *
  void * surface;   // EGLSurface or GLXPbuffer
  void * context;   // EGLContext or GLXContext
};

#endif /* !ORVANE_PYXHEADLESSGLCONTEXT_H */
