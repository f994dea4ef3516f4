/*
 * Draws a Coin scene graph through an EGL or GLX context and gives the result as bytes or floats
 * in memory. A constructor returns no status, so callers check isValid() and read getError()
 * before going on. Viewport, background and buffer type are set ahead of render(), whose result is
 * then read through getBuffer() or getFloatBuffer().
 */
#ifndef ORVANE_SOHEADLESSRENDERER_H
#define ORVANE_SOHEADLESSRENDERER_H

/* Orvane: volume rendering for Coin. */

#include <Inventor/SbColor.h>
#include <Inventor/SbString.h>
#include <Inventor/SbViewportRegion.h>
#include <DarezoZid/Basic.h>

class SoGLRenderAction;
class SoNode;
class SoHeadlessRendererP;

class ORVANE_API SoHeadlessRenderer {
public:
  enum Platform {
    AUTO,
    EGL,
    GLX
  };

  SoHeadlessRenderer(const SbViewportRegion & region, Platform platform = AUTO);
  ~SoHeadlessRenderer();

  SbBool isValid(void) const;
  const SbString & getError(void) const;
  Platform getPlatform(void) const;

  void setViewportRegion(const SbViewportRegion & region);
  const SbViewportRegion & getViewportRegion(void) const;

  void setBackgroundColor(const SbColor & color);
  const SbColor & getBackgroundColor(void) const;
  void setBackgroundAlpha(float alpha);
  float getBackgroundAlpha(void) const;

  void setFloatBuffer(SbBool flag);
  SbBool isFloatBuffer(void) const;

  SbBool render(SoNode * scene);

  const unsigned char * getBuffer(void) const;
  const float * getFloatBuffer(void) const;

  SoGLRenderAction * getGLRenderAction(void) const;
  uint32_t getCacheContext(void) const;
  SbBool makeCurrent(void);
  SbString getRendererName(void);

private:
  /* Private so that outside code cannot copy a renderer: a memberwise copy would leave two objects
     holding one pimpl. */
  SoHeadlessRenderer(const SoHeadlessRenderer &);
  SoHeadlessRenderer & operator=(const SoHeadlessRenderer &);

  SoHeadlessRendererP * pimpl;
};

#endif /* !ORVANE_SOHEADLESSRENDERER_H */
