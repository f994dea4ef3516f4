/*!
  \class PyxGlobalRenderLock PyxGlobalRenderLock.h DarezoZid/misc/PyxGlobalRenderLock.h
  \brief The process-wide lock every volume shape holds while it renders.

  The library's caches (colour tables, texture objects, per-context
  resources) have no locks of their own; they rely on rendering being
  serialised by this lock. It is recursive, so a shape may render other
  shapes while it holds it. The mutex is created by init() and lives
  until the process ends.
*/

#include "DarezoZid/misc/PyxGlobalRenderLock.h"

#include <cassert>

#include <Inventor/C/threads/recmutex.h>

cc_recmutex * PyxGlobalRenderLock::mutex = NULL;

/*!
  Creates the mutex. SoVolumeRendering::init() calls this before it
  registers anything else.
*/
void
PyxGlobalRenderLock::init(void)
{
  assert(PyxGlobalRenderLock::mutex == NULL);
  PyxGlobalRenderLock::mutex = cc_recmutex_construct();
}

/*!
  Blocks until the calling thread holds the lock.
*/
PyxGlobalRenderLock::PyxGlobalRenderLock(void)
{
  assert(PyxGlobalRenderLock::mutex != NULL && "SoVolumeRendering::init() not called");
  cc_recmutex_lock(PyxGlobalRenderLock::mutex);
}

/*!
  Releases one level of the lock.
*/
PyxGlobalRenderLock::~PyxGlobalRenderLock()
{
  cc_recmutex_unlock(PyxGlobalRenderLock::mutex);
}
