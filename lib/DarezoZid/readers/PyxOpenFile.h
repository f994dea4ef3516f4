#ifndef ORVANE_PYXOPENFILE_H
#define ORVANE_PYXOPENFILE_H

/* Orvane: volume rendering for Coin. */

#include <cstdint>

// A file opened for reading that is known to be a regular one. It is
// opened without waiting for a writer (a FIFO opened the usual way
// waits forever) and kept open only when what was opened is a regular
// file: judging the descriptor rather than the name leaves no moment in
// which the file can be swapped for a FIFO or a device.
class PyxOpenFile {
public:
  explicit PyxOpenFile(const char * path);
  ~PyxOpenFile();
  PyxOpenFile(const PyxOpenFile &) = delete;
  PyxOpenFile & operator=(const PyxOpenFile &) = delete;

  bool isOpen(void) const { return this->fd >= 0; }
  // What the path is when it was opened but is no regular file ("a
  // FIFO", "a directory", ...); NULL otherwise. When neither this nor
  // isOpen(), it could not be opened, and error() says why.
  const char * kind(void) const { return this->what; }
  int error(void) const { return this->openerror; }
  int descriptor(void) const { return this->fd; }
  uint64_t size(void) const { return this->bytes; }
  // A name that opens this same file whatever becomes of its path, for
  // a library that opens files by name.
  const char * sameFileName(void) const { return this->procname; }
  // Gives the descriptor away (to fdopen, say): it is not closed here.
  int release(void);

private:
  int fd = -1;
  const char * what = nullptr;
  int openerror = 0;
  uint64_t bytes = 0;
  char procname[32] = { 0 };
};

#endif /* !ORVANE_PYXOPENFILE_H */
