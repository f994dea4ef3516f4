#ifndef ORVANE_PYXCOLLECTIVEWATCHDOG_H
#define ORVANE_PYXCOLLECTIVEWATCHDOG_H

/* Orvane: volume rendering for Coin. */

#include <mpi.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

// Bounds the wait of a collective call (MPI's and IceT's have no timeout
// of their own): armed before the call and disarmed after, it ends the
// job with MPI_Abort once the call has lasted longer than the timeout.
// Rank 0 says why, in one line on standard error; the other ranks wait a
// little longer before they end the job themselves, so that the line
// comes from rank 0 when it is alive.
class PyxCollectiveWatchdog {
public:
  PyxCollectiveWatchdog(MPI_Comm communicator, int rank);
  ~PyxCollectiveWatchdog();
  PyxCollectiveWatchdog(const PyxCollectiveWatchdog &) = delete;
  PyxCollectiveWatchdog & operator=(const PyxCollectiveWatchdog &) = delete;

  // what: the call, for the message ("compositing").
  void arm(double seconds, const char * what);
  void disarm(void);

private:
  void watch(void);
  void abandon(const char * cause);

  MPI_Comm communicator;
  int rank;
  std::mutex mutex;
  std::condition_variable changed;
  bool armed = false, quitting = false;
  std::chrono::steady_clock::time_point deadline;
  double seconds = 0.0;
  std::string what;
  std::thread thread;
};

#endif /* !ORVANE_PYXCOLLECTIVEWATCHDOG_H */
