/*
 * Keeps a descriptor only if the path proves to be a regular file, checked by name before opening
 * and on the descriptor after. The constructor settles on one outcome: a descriptor, a kind or an
 * errno.
 */
#include "DarezoZid/readers/PyxOpenFile.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *
fileKind(mode_t mode)
{
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

} // namespace

PyxOpenFile::PyxOpenFile(const char * path)
{
  // What the name already shows is not opened at all: opening some
  // devices does something (a tape rewinds).
  struct stat named;
  if (stat(path, &named) == 0 && !S_ISREG(named.st_mode)) {
    this->what = fileKind(named.st_mode);
    return;
  }
  // A path that stat() could not read also gets here, so a missing file is reported through the
  // errno of open().
  const int opened = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (opened < 0) {
    this->openerror = errno;
    return;
  }
  struct stat status;
  if (fstat(opened, &status) != 0) {
    this->what = "not a regular file";
    close(opened);
    return;
  }
  if (!S_ISREG(status.st_mode)) {
    this->what = fileKind(status.st_mode);
    close(opened);
    return;
  }
  fcntl(opened, F_SETFL, fcntl(opened, F_GETFL) & ~O_NONBLOCK);
  this->fd = opened;
  this->bytes = uint64_t(status.st_size);
  // The name goes through the descriptor number, so it works only while that descriptor stays
  // open.
  snprintf(this->procname, sizeof(this->procname), "/proc/self/fd/%d", opened);
}

PyxOpenFile::~PyxOpenFile()
{
  if (this->fd >= 0) close(this->fd);
}

// The caller must close the result; a second call returns -1.
int
PyxOpenFile::release(void)
{
  const int given = this->fd;
  this->fd = -1;
  return given;
}
