#ifndef ORVANE_HEADLESSGLCONTEXT_H
#define ORVANE_HEADLESSGLCONTEXT_H

// An OpenGL context without a display (the library's: EGL on Mesa's
// surfaceless platform, GLX as fallback) with an RGBA8 + depth pbuffer
// of the given size as its framebuffer. Coin renders into it through
// SoGLRenderAction with a cache context id of its own, so several
// contexts can live in one process.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <Inventor/SbColor.h>

class SoNode;
class SoGLRenderAction;
class PyxHeadlessGLContext;

namespace orvane {

class HeadlessGLContext {
public:
  HeadlessGLContext(int width, int height);
  ~HeadlessGLContext();

  HeadlessGLContext(const HeadlessGLContext &) = delete;
  HeadlessGLContext & operator=(const HeadlessGLContext &) = delete;

  bool isValid(void) const { return this->valid; }
  const std::string & getError(void) const { return this->error; }

  bool makeCurrent(void);
  uint32_t getCacheContext(void) const { return this->cachecontext; }
  int getWidth(void) const { return this->width; }
  int getHeight(void) const { return this->height; }

  // Clears to background (alpha 0) and renders root. The action lives
  // as long as the context so that Coin's per-action caches persist
  // between frames, as they would in a viewer.
  void render(SoNode * root, const SbColor & background = SbColor(0, 0, 0));
  SoGLRenderAction * getRenderAction(void) { return this->action; }

  // The colour buffer as RGBA bytes, bottom row first.
  std::vector<uint8_t> readPixels(void);

  // The GL_RENDERER string of the current context.
  static std::string rendererName(void);

  // Coin's GLX glue complains when there is no X display; those posts
  // say nothing about our rendering. Installs a SoDebugError handler
  // that drops them and passes everything else to the previous one.
  static void filterGLXNoise(void);
  // Whether a Coin message is such GLX noise.
  static bool isGLXNoise(const char * message);

private:
  void destroy(void);

  int width, height;
  bool valid;
  std::string error;
  std::unique_ptr<PyxHeadlessGLContext> platform;
  uint32_t cachecontext;
  SoGLRenderAction * action;
};

} // namespace orvane

#endif // !ORVANE_HEADLESSGLCONTEXT_H
