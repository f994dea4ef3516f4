#include "DarezoZid/mpi/PyxCollectiveWatchdog.h"

#include <cstdio>
#include <new>
#include <system_error>

namespace {

// How much later than rank 0 the other ranks give up.
const double OTHER_RANKS_GRACE = 5.0;

} // namespace

PyxCollectiveWatchdog::PyxCollectiveWatchdog(MPI_Comm communicator, int rank)
  : communicator(communicator), rank(rank)
{
  // Without its thread a collective could wait for ever: a rank that
  // cannot start one (threads or address space used up) ends the job
  // with one line instead of letting std::thread's exception terminate it.
  try {
    this->thread = std::thread([this] { this->watch(); });
  }
  catch (const std::system_error & failure) {
    this->abandon(failure.what());
  }
  catch (const std::bad_alloc &) {
    this->abandon("out of memory");
  }
}

void
PyxCollectiveWatchdog::abandon(const char * cause)
{
  fprintf(stderr, "SoSortLastRenderer: rank %d cannot start the thread that bounds its waits "
          "(%s); the job is ended\n", this->rank, cause);
  fflush(stderr);
  MPI_Abort(this->communicator, 1);
}

PyxCollectiveWatchdog::~PyxCollectiveWatchdog()
{
  {
    std::lock_guard<std::mutex> lock(this->mutex);
    this->quitting = true;
  }
  this->changed.notify_all();
  if (this->thread.joinable()) this->thread.join();
}

void
PyxCollectiveWatchdog::arm(double seconds, const char * what)
{
  {
    std::lock_guard<std::mutex> lock(this->mutex);
    const double wait = seconds + (this->rank == 0 ? 0.0 : OTHER_RANKS_GRACE);
    this->deadline = std::chrono::steady_clock::now() +
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(wait));
    this->seconds = seconds;
    this->what = what;
    this->armed = true;
  }
  this->changed.notify_all();
}

void
PyxCollectiveWatchdog::disarm(void)
{
  std::lock_guard<std::mutex> lock(this->mutex);
  this->armed = false;
}

void
PyxCollectiveWatchdog::watch(void)
{
  std::unique_lock<std::mutex> lock(this->mutex);
  while (!this->quitting) {
    if (!this->armed) {
      this->changed.wait(lock);
      continue;
    }
    if (this->changed.wait_until(lock, this->deadline) != std::cv_status::timeout) continue;
    if (!this->armed || std::chrono::steady_clock::now() < this->deadline) continue;
    if (this->rank == 0) {
      fprintf(stderr, "SoSortLastRenderer: %s: a rank did not answer within %g s; the job "
              "is ended\n", this->what.c_str(), this->seconds);
      fflush(stderr);
    }
    MPI_Abort(this->communicator, 1);
  }
}
