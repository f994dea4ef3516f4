/*!
  \class PyxResourceManager PyxResourceManager.h DarezoZid/misc/PyxResourceManager.h
  \brief Bookkeeping of the library's OpenGL objects in one context.

  There is one manager per Coin cache context id, made on first use and
  destroyed when Coin reports that the context is being destroyed. At
  that point the manager calls the clean-up functions registered with
  set(), last registered first, with the context still current, and then
  deletes the textures that were waiting for the context.

  A manager is changed under PyxGlobalRenderLock: by the volume renders,
  which hold it, and by the context's destruction, which takes it, since
  the clean-ups change the colour tables and texture caches that all
  contexts share. The map from context ids to managers and the textures
  waiting for deletion have a mutex of their own: Coin asks for those
  deletions holding its cache mutex, which renders take under the render
  lock when they schedule one, so that callback must not take the
  render lock.
*/

#include "DarezoZid/misc/PyxResourceManager.h"

#include <cassert>
#include <mutex>
#include <new>
#include <unordered_map>

#include <GL/gl.h>

#include <Inventor/elements/SoGLCacheContextElement.h>
#include <Inventor/misc/SoContextHandler.h>

#include "DarezoZid/misc/PyxGlobalRenderLock.h"
#include "DarezoZid/misc/PyxOutOfMemory.h"

namespace {

// Context id -> manager, made on first use and kept until the process
// ends. The mutex guards the map and each manager's pending deletions,
// which any thread may add to and Coin's callback takes away.
typedef std::unordered_map<uint32_t, PyxResourceManager *> ManagerMap;
ManagerMap * managers = NULL;
std::mutex managers_mutex;

} // namespace

PyxResourceManager::PyxResourceManager(uint32_t contextid)
  : ctxid(contextid)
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
  std::lock_guard<std::mutex> lock(managers_mutex);
  if (managers == NULL) {
    managers = new ManagerMap;
    SoContextHandler::addContextDestructionCallback(
      PyxResourceManager::contextDestructionCB, NULL);
  }
  PyxResourceManager *& manager = (*managers)[contextid];
  if (manager == NULL) manager = new PyxResourceManager(contextid);
  return manager;
}

/*!
  Returns the manager of the context \a contextid, or NULL when there is
  none (never used, or already destroyed with its context).
*/
PyxResourceManager *
PyxResourceManager::find(uint32_t contextid)
{
  std::lock_guard<std::mutex> lock(managers_mutex);
  if (managers == NULL) return NULL;
  ManagerMap::const_iterator it = managers->find(contextid);
  return it == managers->end() ? NULL : it->second;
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
  if (cleanup != NULL && this->cleanups.size() == this->cleanups.capacity()) {
    this->cleanups.reserve(2 * this->cleanups.size() + 8);
  }
  const bool newentry = this->resources.emplace(key, value).second;
  assert(newentry && "newentry");
  (void)newentry;
  if (cleanup != NULL) {
    const CleanupEntry entry = { key, cleanup, closure };
    this->cleanups.push_back(entry);
  }
}

/*!
  Looks \a key up; returns TRUE and sets \a value when it is there.
*/
SbBool
PyxResourceManager::get(const void * key, void *& value) const
{
  std::unordered_map<const void *, void *>::const_iterator it = this->resources.find(key);
  if (it == this->resources.end()) return FALSE;
  value = it->second;
  return TRUE;
}

/*!
  Removes \a key, which must be present, and the first clean-up entry
  registered under it.
*/
void
PyxResourceManager::remove(const void * key)
{
  const size_t found = this->resources.erase(key);
  assert(found == 1 && "key not in resource manager");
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
  bool first;
  {
    std::lock_guard<std::mutex> lock(managers_mutex);
    first = this->pendingtextures.empty();
    this->pendingtextures.push_back(texid);
  }
  // Outside the mutex: Coin takes its cache mutex here, and calls
  // delayedDeletionCB with it held.
  if (first) {
    // The closure is the context id, not the manager: Coin may still
    // fire this callback after the manager has gone with its context.
    SoGLCacheContextElement::scheduleDeleteCallback(
      this->ctxid, PyxResourceManager::delayedDeletionCB,
      reinterpret_cast<void *>(uintptr_t(this->ctxid)));
  }
}

void
PyxResourceManager::deletePendingTextures(uint32_t contextid)
{
  assert(contextid == this->ctxid && "contextid == this->ctxid");
  std::vector<uint32_t> names;
  {
    std::lock_guard<std::mutex> lock(managers_mutex);
    names.swap(this->pendingtextures);
  }
  for (const uint32_t name : names) {
    const GLuint texid = name;
    glDeleteTextures(1, &texid);
  }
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
    this->resources.erase(entry.key);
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

// Coin calls this holding none of its locks, on the thread that
// destroys the context, while other threads may be rendering.
void
PyxResourceManager::contextDestructionCB(uint32_t contextid, void * userdata)
{
  PyxGlobalRenderLock lock;
  PyxResourceManager * manager = PyxResourceManager::getInstance(contextid);
  manager->runCleanups();
  manager->deletePendingTextures(contextid);
  {
    std::lock_guard<std::mutex> maplock(managers_mutex);
    managers->erase(contextid);
  }
  delete manager;
}
