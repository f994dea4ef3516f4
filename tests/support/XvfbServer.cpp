/*
 * Starts Xvfb as a child process and learns its display number through a pipe. The constructor
 * forks, the child becomes the server with the pipe's write end as its -displayfd, and the parent
 * waits in read_display() for the number. If none arrives, stop() ends the child at once;
 * otherwise the destructor does. A pid above zero means there is a child still to be reaped.
 */
#include "XvfbServer.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane_test {

namespace {

const int STOP_WAIT_MS = 5000;
const int POLL_STEP_MS = 50;

// Reads what Xvfb writes to -displayfd: the display number and a newline.
std::string
read_display(int fd, int timeoutseconds, std::string & error)
{
  std::string number;
  // 30 seconds make 600 polls of at most 50 ms each.
  const int steps = timeoutseconds * 1000 / POLL_STEP_MS;
  for (int step = 0; step < steps; step++) {
    struct pollfd wait = { fd, POLLIN, 0 };
    const int ready = poll(&wait, 1, POLL_STEP_MS);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    char buffer[32];
    const ssize_t got = read(fd, buffer, sizeof(buffer));
    if (got <= 0) {
      error = "Xvfb exited before it told its display";
      return std::string();
    }
    number.append(buffer, size_t(got));
    // The number may arrive in pieces, so it counts as complete at the newline: "9" and then "9\n"
    // give ":99".
    if (number.find('\n') != std::string::npos) {
      return ":" + number.substr(0, number.find('\n'));
    }
  }
  error = "Xvfb did not tell its display in time";
  return std::string();
}

} // namespace

XvfbServer::XvfbServer(int timeoutseconds)
{
  int pipefd[2];
  if (pipe(pipefd) != 0) {
    this->error = std::string("pipe: ") + strerror(errno);
    return;
  }
  this->pid = fork();
  if (this->pid < 0) {
    this->error = std::string("fork: ") + strerror(errno);
    close(pipefd[0]);
    close(pipefd[1]);
    return;
  }
  if (this->pid == 0) {
    // A test that crashes or is killed takes its server with it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    close(pipefd[0]);
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
    }
    const std::string fd = std::to_string(pipefd[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
           "-nolisten", "tcp", "-noreset", static_cast<char *>(nullptr));
    // Reached when exec fails. _exit keeps the forked copy from running the test program's exit
    // handlers or flushing its buffered output a second time.
    _exit(127);
  }
  // With the parent's copy of the write end closed, a server that exits early gives read() an end
  // of file instead of a wait until the timeout.
  close(pipefd[1]);
  this->display = read_display(pipefd[0], timeoutseconds, this->error);
  close(pipefd[0]);
  if (this->display.empty()) this->stop();
}

XvfbServer::~XvfbServer()
{
  this->stop();
}

void
XvfbServer::stop(void)
{
  if (this->pid <= 0) return;
  kill(this->pid, SIGTERM);
  for (int waited = 0; waited < STOP_WAIT_MS; waited += POLL_STEP_MS) {
    // Polls for up to 5 seconds, and a successful waitpid also reaps the child. Clearing pid makes
    // a further stop() do nothing.
    if (waitpid(this->pid, nullptr, WNOHANG) == this->pid) {
      this->pid = -1;
      return;
    }
    usleep(POLL_STEP_MS * 1000);
  }
  // SIGKILL cannot be caught or ignored, so the wait after it may block.
  kill(this->pid, SIGKILL);
  waitpid(this->pid, nullptr, 0);
  this->pid = -1;
}

} // namespace orvane_test
