#ifndef ORVANE_PYXMEMORYBUDGET_H
#define ORVANE_PYXMEMORYBUDGET_H

/* Orvane: volume rendering for Coin. */

#include <Inventor/SbString.h>
#include <Inventor/system/inttypes.h>
#include <DarezoZid/Basic.h>

// Whether the memory for a volume is there before it is asked for: a
// volume larger than the memory the system has available would drive it
// into swapping or the out-of-memory killer instead of failing one
// allocation, and one larger than what the address-space limit leaves
// fails only once much of it has been read.
class PyxMemoryBudget {
public:
  // The figures are not known: the check passes on them.
  static constexpr uint64_t UNKNOWN = ~uint64_t(0);

  // TRUE when bytes more fit both the memory available and the address
  // space left. Otherwise FALSE, with refusal saying what was needed
  // and both figures, e.g. "needs 3200000000 bytes, more than the
  // 2147483648 bytes of memory available (MemAvailable) or the
  // 900000000 bytes the address-space limit leaves".
  static SbBool fits(uint64_t bytes, SbString & refusal);

  // MemAvailable of /proc/meminfo, in bytes; UNKNOWN without it.
  static uint64_t availableMemory(void);
  // The soft address-space limit less the address space the process
  // takes now, in bytes; UNKNOWN without a limit.
  static uint64_t addressSpaceLeft(void);

private:
  PyxMemoryBudget(void);
};

#endif /* !ORVANE_PYXMEMORYBUDGET_H */
