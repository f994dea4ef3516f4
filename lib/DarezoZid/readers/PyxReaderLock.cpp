/*!
  \class PyxReaderLock PyxReaderLock.h DarezoZid/readers/PyxReaderLock.h
  \brief The process-wide lock of the reader libraries.

  The readers may be used before SoVolumeRendering::init(), and from
  threads that never render (a tool's loading thread), so the mutex is
  made on first use rather than by init().
*/

#include "DarezoZid/readers/PyxReaderLock.h"

#include <mutex>

namespace {

std::mutex &
reader_mutex(void)
{
  static std::mutex mutex;
  return mutex;
}

} // namespace

/*!
  Blocks until no other thread reads through a reader library.
*/
PyxReaderLock::PyxReaderLock(void)
{
  reader_mutex().lock();
}

PyxReaderLock::~PyxReaderLock()
{
  reader_mutex().unlock();
}
