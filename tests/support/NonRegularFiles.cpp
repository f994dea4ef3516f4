/*
 * Makes a FIFO and a directory to list beside /dev/zero, and runs work on a thread of its own to
 * see whether it ends in time.
 */
#include "NonRegularFiles.h"

#include <chrono>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane_test {

std::vector<SpecialFile>
specialFiles(const std::string & directory, const std::string & name)
{
  const std::string fifo = directory + "/fifo-" + name;
  const std::string folder = directory + "/folder-" + name;
  mkfifo(fifo.c_str(), 0600);
  mkdir(folder.c_str(), 0700);
  return {
    { "Fifo", fifo, "a FIFO" },
    { "Device", "/dev/zero", "a character device" },
    { "Directory", folder, "a directory" },
  };
}

bool
finishesWithin(double seconds, const std::string & fifo, const std::function<void()> & work)
{
  std::packaged_task<void()> task(work);
  std::future<void> done = task.get_future();
  std::thread worker(std::move(task));
  const bool intime =
    done.wait_for(std::chrono::duration<double>(seconds)) == std::future_status::ready;
  if (!intime) {
    // A reader waiting in open() goes on once a writer comes and goes.
    const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    // With O_NONBLOCK the open fails at once when no reader has the FIFO open, instead of hanging
    // here.
    if (fd >= 0) close(fd);
  }
  // The join has no time limit, so late work must be able to end once the FIFO is released.
  worker.join();
  return intime;
}

} // namespace orvane_test
