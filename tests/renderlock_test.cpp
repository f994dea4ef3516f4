// The global render lock: re-entrant for its holder, exclusive between
// threads.

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "DarezoZid/misc/PyxGlobalRenderLock.h"

TEST(GlobalRenderLock, HolderCanTakeItAgainAndReleasesItFully)
{
  {
    PyxGlobalRenderLock outer;
    PyxGlobalRenderLock inner; // a skin rendering its slices
    PyxGlobalRenderLock innermost;
  }
  // Every level was released: another thread gets the lock.
  std::atomic<bool> taken(false);
  std::thread other([&]() {
    PyxGlobalRenderLock lock;
    taken = true;
  });
  other.join();
  EXPECT_TRUE(taken);
}

TEST(GlobalRenderLock, SecondThreadWaitsUntilTheHolderReleases)
{
  std::atomic<bool> released(false);
  std::atomic<bool> sawreleased(false);
  std::atomic<bool> started(false);
  std::thread other;
  {
    PyxGlobalRenderLock lock;
    other = std::thread([&]() {
      started = true;
      PyxGlobalRenderLock waiting;
      sawreleased = released.load();
    });
    while (!started) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    released = true;
  }
  other.join();
  EXPECT_TRUE(sawreleased) << "the second thread got the lock while it was held";
}

TEST(GlobalRenderLock, SerialisesUpdatesFromTwoThreads)
{
  // A plain counter and a check for overlap: only the lock keeps them
  // consistent.
  long counter = 0;
  std::atomic<int> inside(0);
  std::atomic<bool> overlapped(false);
  auto work = [&]() {
    for (int i = 0; i < 20000; i++) {
      PyxGlobalRenderLock lock;
      if (inside.fetch_add(1) != 0) overlapped = true;
      PyxGlobalRenderLock reentered;
      counter = counter + 1;
      inside.fetch_sub(1);
    }
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
  EXPECT_FALSE(overlapped);
  EXPECT_EQ(counter, 40000);
}
