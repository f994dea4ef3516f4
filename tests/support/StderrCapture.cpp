/*
 * Points descriptor 2 at a temporary file until text() or the destructor calls restore(), which
 * reads the file into a string. Resetting saved and file lets restore() run again without
 * repeating that work.
 */
#include "StderrCapture.h"

#include <unistd.h>

namespace orvane_test {

StderrCapture::StderrCapture(void)
  : file(tmpfile()), saved(-1)
{
  fflush(stderr);
  if (!this->file) {
    this->captured = "(no temporary file for standard error)";
    return;
  }
  this->saved = dup(STDERR_FILENO);
  if (this->saved < 0 || dup2(fileno(this->file), STDERR_FILENO) < 0) {
    this->captured = "(standard error could not be redirected)";
    this->restore();
  }
}

StderrCapture::~StderrCapture()
{
  this->restore();
}

void
StderrCapture::restore(void)
{
  // Flushed before descriptor 2 is switched back, so buffered output still lands in the file.
  fflush(stderr);
  if (this->saved >= 0) {
    dup2(this->saved, STDERR_FILENO);
    close(this->saved);
    this->saved = -1;
  }
  if (!this->file) return;
  rewind(this->file);
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof(buffer), this->file)) > 0) this->captured.append(buffer, got);
  fclose(this->file);
  this->file = NULL;
}

const std::string &
StderrCapture::text(void)
{
  this->restore();
  return this->captured;
}

} // namespace orvane_test
