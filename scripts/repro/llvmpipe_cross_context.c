/* Mesa 22.3's llvmpipe (Debian 12), without Coin or Orvane: each thread
   has an EGL surfaceless context of its own and draws textured quads,
   each texture bound for one quad (so that a scene references textures
   from its later data blocks), turning texturing off after each; the
   glDisable flushes the buffered vertices and re-maps Mesa's vertex
   buffer. llvmpipe_flush_resource() then walks the scenes of every
   context of the screen while their own threads reset them. Under
   ThreadSanitizer it crashes at swrast_dri.so+0x6e00f9 (20 of 20 runs
   with 4 threads, also with LP_NUM_THREADS=0; 0 of 20 with one thread,
   or with glibc's or ASan's allocator):

     clang -g -O1 -fsanitize=thread llvmpipe_cross_context.c -o repro -lEGL -lGL -lpthread
     TSAN_OPTIONS="halt_on_error=0 suppressions=supp" EGL_PLATFORM=surfaceless \
       taskset -c 0,1 ./repro 4 50 256

   (supp: "race:swrast_dri.so" and "race:libLLVM", the driver's own
   reports.) scripts/tsan.sh runs a test again after exactly this
   crash. */
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>

static int THREADS = 4, FRAMES = 200, QUADS = 64;

static EGLDisplay display(void)
{
  PFNEGLGETPLATFORMDISPLAYEXTPROC get =
    (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
  EGLDisplay dpy = get(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, NULL);
  eglInitialize(dpy, NULL, NULL);
  return dpy;
}

static void *draw(void *arg)
{
  (void)arg;
  EGLDisplay dpy = display();
  const EGLint cfg[] = { EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8,
                         EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_DEPTH_SIZE, 24,
                         EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE };
  EGLConfig config; EGLint n;
  eglChooseConfig(dpy, cfg, &config, 1, &n);
  const EGLint pb[] = { EGL_WIDTH, 32, EGL_HEIGHT, 32, EGL_NONE };
  EGLSurface surf = eglCreatePbufferSurface(dpy, config, pb);
  eglBindAPI(EGL_OPENGL_API);
  EGLContext ctx = eglCreateContext(dpy, config, EGL_NO_CONTEXT, NULL);
  if (!eglMakeCurrent(dpy, surf, surf, ctx)) { fprintf(stderr, "no context\n"); exit(2); }

  unsigned char texels[16 * 16 * 4];
  for (int i = 0; i < (int)sizeof(texels); i++) texels[i] = (unsigned char)(i * 7);
  enum { TEXTURES = 96 };
  GLuint tex[TEXTURES];
  glGenTextures(TEXTURES, tex);
  for (int t = 0; t < TEXTURES; t++) {
    glBindTexture(GL_TEXTURE_2D, tex[t]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  }
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  for (int frame = 0; frame < FRAMES; frame++) {
    glClear(GL_COLOR_BUFFER_BIT);
    for (int q = 0; q < QUADS; q++) {
      const float z = q / (float)QUADS - 0.5f;
      glBindTexture(GL_TEXTURE_2D, tex[q % TEXTURES]);
      glEnable(GL_TEXTURE_2D);
      glBegin(GL_QUADS);
      glTexCoord2f(0, 0); glVertex3f(-1, -1, z);
      glTexCoord2f(1, 0); glVertex3f(1, -1, z);
      glTexCoord2f(1, 1); glVertex3f(1, 1, z);
      glTexCoord2f(0, 1); glVertex3f(-1, 1, z);
      glEnd();
      glDisable(GL_TEXTURE_2D);
    }
    glFinish();
  }
  glDeleteTextures(TEXTURES, tex);
  eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(dpy, ctx);
  eglDestroySurface(dpy, surf);
  return NULL;
}

int main(int argc, char **argv)
{
  if (argc > 1) THREADS = atoi(argv[1]);
  if (argc > 2) FRAMES = atoi(argv[2]);
  if (argc > 3) QUADS = atoi(argv[3]);
  pthread_t t[64];
  for (int i = 0; i < THREADS; i++) pthread_create(&t[i], NULL, draw, NULL);
  for (int i = 0; i < THREADS; i++) pthread_join(t[i], NULL);
  printf("done: %d threads, %d frames of %d quads\n", THREADS, FRAMES, QUADS);
  return 0;
}
