#ifndef ORVANE_PYXREADERLOCK_H
#define ORVANE_PYXREADERLOCK_H

/* Orvane: volume rendering for Coin. */

#include <DarezoZid/Basic.h>

// Held on the stack around every call into a reader library that keeps
// state of its own across calls: teem (its error store and verbosity),
// nifticlib (its debug level) and GDCM (its trace switches); segyio's
// reads take it too. One lock for all of them, so that reads in several
// threads take turns:
//
//   PyxReaderLock lock;
//   this->readFile(path);
class PyxReaderLock {
public:
  PyxReaderLock(void);
  ~PyxReaderLock();

private:
  PyxReaderLock(const PyxReaderLock &);
  PyxReaderLock & operator=(const PyxReaderLock &);
};

#endif /* !ORVANE_PYXREADERLOCK_H */
