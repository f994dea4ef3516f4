/*!
  \class PyxResourceManager PyxResourceManager.h DarezoZid/misc/PyxResourceManager.h
  \brief Bookkeeping of the library's OpenGL objects in one context.

  There is one manager per Coin cache context id, made on first use and
  destroyed when Coin reports that the context is being destroyed. At
  that point the manager calls the clean-up functions registered with
  set(), last registered first, with the context still current, and then
  deletes the textures that were waiting for the context.

  Managers take no lock: they are used from volume renders, which hold
  PyxGlobalRenderLock, and from Coin's context callbacks.
*/

#include "DarezoZid/misc/PyxResourceManager.h"

#include <cassert>
#include <new>

#include <GL/gl.h>

#include <Inventor/elements/SoGLCacheContextElement.h>
#include <Inventor/misc/SoContextHandler.h>

#include "DarezoZid/misc/PyxOutOfMemory.h"

namespace {

const int DICT_BUCKETS = 251;

// Context id -> manager. Lives until the process ends.
SbDict * managers = NULL;

SbDictKeyType
dict_key(const void * key)
{
  return reinterpret_cast<SbDictKeyType>(key);
}

} // namespace

PyxResourceManager::PyxResourceManager(uint32_t contextid)
  : ctxid(contextid), resources(DICT_BUCKETS)
{
}

PyxResourceManager::~PyxResourceManager()
{
}

/*!
  Returns the manager of the context \a contextid, making a new, empty
  one when the context has none. The first call also registers the
  manager's handler for context destruction with Coin.
*/
PyxResourceManager *
PyxResourceManager::getInstance(uint32_t contextid)
{
  if (managers == NULL) {
    managers = new SbDict(DICT_BUCKETS);
    SoContextHandler::addContextDestructionCallback(
      PyxResourceManager::contextDestructionCB, NULL);
  }
  PyxResourceManager * manager = PyxResourceManager::find(contextid);
  if (manager == NULL) {
    manager = new PyxResourceManager(contextid);
    managers->enter(SbDictKeyType(contextid), manager);
  }
  return manager;
}

/*!
  Returns the manager of the context \a contextid, or NULL when there is
  none (never used, or already destroyed with its context).
*/
PyxResourceManager *
PyxResourceManager::find(uint32_t contextid)
{
  void * value = NULL;
  if (managers == NULL || !managers->find(SbDictKeyType(contextid), value)) return NULL;
  return static_cast<PyxResourceManager *>(value);
}

/*!
  Enters \a value under \a key, which must be new. When \a cleanup is
  given, it is called with \a closure and the context id when the
  context is destroyed (unless the key is removed before). Throws
  std::bad_alloc, having changed nothing, when the lists cannot grow.
*/
void
PyxResourceManager::set(const void * key, void * value,
                        CleanupFunc * cleanup, void * closure)
{
  // The list grows first: when it cannot, nothing has changed.
  if (PyxOutOfMemory::takeInjectedFailure(PyxOutOfMemory::RESOURCE_RECORD)) {
    throw std::bad_alloc();
  }
  if (cleanup != NULL) {
    const CleanupEntry entry = { key, cleanup, closure };
    this->cleanups.push_back(entry);
  }
  const SbBool newentry = this->resources.enter(dict_key(key), value);
  assert(newentry && "newentry");
  (void)newentry;
}

/*!
  Looks \a key up; returns TRUE and sets \a value when it is there.
*/
SbBool
PyxResourceManager::get(const void * key, void *& value) const
{
  return this->resources.find(dict_key(key), value);
}

/*!
  Removes \a key, which must be present, and the first clean-up entry
  registered under it.
*/
void
PyxResourceManager::remove(const void * key)
{
  const SbBool found = this->resources.remove(dict_key(key));
  assert(found && "key not in resource manager");
  (void)found;
  for (size_t i = 0; i < this->cleanups.size(); i++) {
    if (this->cleanups[i].key == key) {
      this->cleanups.erase(this->cleanups.begin() + long(i));
      return;
    }
  }
}

/*!
  Deletes the texture \a texid the next time the context is current:
  Coin calls back when it next renders in the context, or the context
  destruction deletes it.
*/
void
PyxResourceManager::scheduleTextureDeletion(uint32_t texid)
{
  if (this->pendingtextures.empty()) {
    // The closure is the context id, not the manager: Coin may still
    // fire this callback after the manager has gone with its context.
    SoGLCacheContextElement::scheduleDeleteCallback(
      this->ctxid, PyxResourceManager::delayedDeletionCB,
      reinterpret_cast<void *>(uintptr_t(this->ctxid)));
  }
  this->pendingtextures.push_back(texid);
}

void
PyxResourceManager::deletePendingTextures(uint32_t contextid)
{
  assert(contextid == this->ctxid && "contextid == this->ctxid");
  for (size_t i = 0; i < this->pendingtextures.size(); i++) {
    const GLuint texid = this->pendingtextures[i];
    glDeleteTextures(1, &texid);
  }
  this->pendingtextures.clear();
}

// Last registered runs first. The entry leaves the list before its
// function runs, so a function that removes its own key (or other keys)
// is never called twice; a key the function left behind is removed
// after it.
void
PyxResourceManager::runCleanups(void)
{
  while (!this->cleanups.empty()) {
    const CleanupEntry entry = this->cleanups.back();
    this->cleanups.pop_back();
    entry.func(entry.closure, this->ctxid);
    void * value = NULL;
    if (this->resources.find(dict_key(entry.key), value)) {
      this->resources.remove(dict_key(entry.key));
    }
  }
}

void
PyxResourceManager::delayedDeletionCB(void * closure, uint32_t contextid)
{
  const uint32_t scheduledid = uint32_t(reinterpret_cast<uintptr_t>(closure));
  PyxResourceManager * manager = PyxResourceManager::find(scheduledid);
  if (manager == NULL) return; // the context has been destroyed meanwhile
  manager->deletePendingTextures(contextid);
}

void
PyxResourceManager::contextDestructionCB(uint32_t contextid, void * userdata)
{
  PyxResourceManager * manager = PyxResourceManager::getInstance(contextid);
  manager->runCleanups();
  manager->deletePendingTextures(contextid);
  const SbBool found = managers->remove(SbDictKeyType(contextid));
  assert(found);
  (void)found;
  delete manager;
}
