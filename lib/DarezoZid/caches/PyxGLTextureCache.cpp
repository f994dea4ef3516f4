/*!
  \class PyxGLTextureCache PyxGLTextureCache.h DarezoZid/caches/PyxGLTextureCache.h
  \brief A Coin cache holding one OpenGL texture name of one context.

  The texture objects keep one of these per context they were uploaded
  in. The cache registers with the context's PyxResourceManager, so that
  the context's destruction deletes the texture and marks the cache as
  dead.
*/

#include "DarezoZid/caches/PyxGLTextureCache.h"

#include <cassert>

#include <GL/gl.h>

#include <Inventor/actions/SoGLRenderAction.h>

#include "DarezoZid/misc/PyxResourceManager.h"

namespace {
const uint32_t NO_CONTEXT = 0xFFFFFFFFu;
}

/*!
  An empty cache: no texture name, no context.
*/
PyxGLTextureCache::PyxGLTextureCache(SoState * state)
  : inherited(state), texid(0), dead(FALSE), ctxid(NO_CONTEXT)
{
}

/*!
  Schedules the texture for deletion in its context, unless the context
  is gone already (and with it the texture).
*/
PyxGLTextureCache::~PyxGLTextureCache()
{
  if (!this->dead && this->texid != 0) {
    PyxResourceManager * manager = PyxResourceManager::getInstance(this->ctxid);
    manager->scheduleTextureDeletion(this->texid);
    manager->remove(this);
  }
}

/*!
  Hands the texture name \a id, made in the render context of \a action,
  to the cache. A cache takes one name in its life. Throws
  std::bad_alloc when the context's manager cannot record the cache;
  the cache then holds no name, which stays the caller's to delete.
*/
void
PyxGLTextureCache::setGLTexId(SoGLRenderAction * action, uint32_t id)
{
  this->setGLTexId(action->getCacheContext(), id);
}

void
PyxGLTextureCache::setGLTexId(uint32_t contextid, uint32_t id)
{
  assert(this->texid == 0 && "can not reset texid value");
  assert(!this->dead);
  assert(id != 0);
  PyxResourceManager::getInstance(contextid)->set(
    this, NULL, PyxGLTextureCache::contextDeathCB, this);
  this->texid = id;
  this->ctxid = contextid;
}

/*!
  The texture name; 0 before setGLTexId(). Not to be asked of a dead
  cache.
*/
uint32_t
PyxGLTextureCache::getGLTexId(void) const
{
  assert(!this->dead);
  return this->texid;
}

/*!
  TRUE once the cache's context has been destroyed.
*/
SbBool
PyxGLTextureCache::isDead(void) const
{
  return this->dead;
}

// Runs with the dying context current.
void
PyxGLTextureCache::contextDeathCB(void * closure, uint32_t contextid)
{
  PyxGLTextureCache * cache = static_cast<PyxGLTextureCache *>(closure);
  const GLuint id = cache->texid;
  glDeleteTextures(1, &id);
  cache->dead = TRUE;
  cache->texid = 0;
}

void
PyxGLTextureCache::deleteTextureNow(void)
{
  if (this->dead || this->texid == 0) return;
  GLuint name = this->texid;
  glDeleteTextures(1, &name);
  PyxResourceManager::getInstance(this->ctxid)->remove(this);
  this->texid = 0;
}
