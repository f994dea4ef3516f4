#ifndef ORVANE_PYXGLTEXTURECACHE_H
#define ORVANE_PYXGLTEXTURECACHE_H

/* Orvane: volume rendering for Coin. */

#include <Inventor/caches/SoCache.h>
#include <Inventor/system/inttypes.h>
#include <DarezoZid/Basic.h>

class SoGLRenderAction;

// Owns one OpenGL texture name in one context. Destroying the cache
// while the context lives deletes the name the next time the context is
// current; destroying the context deletes it at once and leaves the
// cache dead, after which its owner must make a new texture.
class PyxGLTextureCache : public SoCache {
  typedef SoCache inherited;

public:
  PyxGLTextureCache(SoState * state);

  void setGLTexId(SoGLRenderAction * action, uint32_t texid);
  // The same for the render context contextid.
  void setGLTexId(uint32_t contextid, uint32_t texid);
  uint32_t getGLTexId(void) const;
  SbBool isDead(void) const;
  // Deletes the texture now, in its context, which must be current:
  // nothing is left to schedule when memory has run out.
  void deleteTextureNow(void);

protected:
  virtual ~PyxGLTextureCache();

private:
  static void contextDeathCB(void * closure, uint32_t contextid);

  uint32_t texid;
  SbBool dead;
  uint32_t ctxid;
};

#endif /* !ORVANE_PYXGLTEXTURECACHE_H */
