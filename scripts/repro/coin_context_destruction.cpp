// Coin 4.0 (Debian 12), without Orvane: threads each render scenes of
// their own (separators with render caching, a cube) into an EGL context
// of their own, destroy them and tell Coin the context goes
// (SoContextHandler::destructingContext), over and over. Coin calls every
// separator cache list's clean-up from a copy of its callback list,
// outside its lock, while the other threads make and destroy theirs: a
// crash in SoGLCacheListP::contextCleanup (156 of 200 runs with caching,
// 0 of 200 without; README, Threads):
//
//   g++ -O2 -g coin_context_destruction.cpp -o repro -lCoin -lEGL -lGL -lpthread
//   EGL_PLATFORM=surfaceless taskset -c 0,1 ./repro 4 100 1   # 0: caching off
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include <Inventor/SoDB.h>
#include <Inventor/SbViewportRegion.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/elements/SoGLCacheContextElement.h>
#include <Inventor/misc/SoContextHandler.h>
#include <Inventor/nodes/SoCube.h>
#include <Inventor/nodes/SoOrthographicCamera.h>
#include <Inventor/nodes/SoSeparator.h>

static EGLDisplay display;
static std::mutex firstapply;

static void draw(int rounds, bool caching)
{
  const EGLint cfg[] = { EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8,
                         EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_DEPTH_SIZE, 24,
                         EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE };
  EGLConfig config; EGLint n;
  eglChooseConfig(display, cfg, &config, 1, &n);
  bool first = true;
  for (int round = 0; round < rounds; round++) {
    const EGLint pb[] = { EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE };
    EGLSurface surf = eglCreatePbufferSurface(display, config, pb);
    eglBindAPI(EGL_OPENGL_API);
    EGLContext ctx = eglCreateContext(display, config, EGL_NO_CONTEXT, NULL);
    eglMakeCurrent(display, surf, surf, ctx);
    const uint32_t cachecontext = SoGLCacheContextElement::getUniqueCacheContext();
    SoGLRenderAction action(SbViewportRegion(16, 16));
    action.setCacheContext(cachecontext);
    for (int scene = 0; scene < 4; scene++) {
      SoSeparator * root = new SoSeparator;
      root->ref();
      root->renderCaching = caching ? SoSeparator::ON : SoSeparator::OFF;
      root->addChild(new SoOrthographicCamera);
      SoSeparator * inner = new SoSeparator;
      inner->renderCaching = root->renderCaching.getValue();
      inner->addChild(new SoCube);
      root->addChild(inner);
      for (int frame = 0; frame < 3; frame++) {
        if (first) { std::lock_guard<std::mutex> lock(firstapply); action.apply(root); first = false; }
        else action.apply(root);
      }
      glFinish();
      root->unref();
    }
    SoContextHandler::destructingContext(cachecontext);
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, ctx);
    eglDestroySurface(display, surf);
  }
}

int main(int argc, char ** argv)
{
  const int threads = argc > 1 ? atoi(argv[1]) : 4;
  const int rounds = argc > 2 ? atoi(argv[2]) : 20;
  const bool caching = argc > 3 ? atoi(argv[3]) != 0 : true;
  SoDB::init();
  PFNEGLGETPLATFORMDISPLAYEXTPROC get =
    (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
  display = get(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, NULL);
  eglInitialize(display, NULL, NULL);
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; t++) pool.emplace_back(draw, rounds, caching);
  for (std::thread & thread : pool) thread.join();
  printf("done: %d threads, %d rounds, caching %s\n", threads, rounds, caching ? "on" : "off");
  return 0;
}
