/*!
  \class PyxMemoryBudget PyxMemoryBudget.h DarezoZid/misc/PyxMemoryBudget.h
  \brief The memory a volume may take, checked before it is allocated.

  Both figures are read at each check: the memory available changes
  with the rest of the system, the address space with this process.
*/

#include "DarezoZid/misc/PyxMemoryBudget.h"

#include <cstdio>
#include <cstring>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// The address space the process takes now: the first field of
// /proc/self/statm, in pages.
uint64_t
address_space_used(void)
{
  FILE * file = fopen("/proc/self/statm", "r");
  if (!file) return 0;
  unsigned long long pages = 0;
  const int read = fscanf(file, "%llu", &pages);
  fclose(file);
  const long pagesize = sysconf(_SC_PAGESIZE);
  if (read != 1 || pagesize <= 0) return 0;
  return uint64_t(pages) * uint64_t(pagesize);
}

SbString
figure(uint64_t bytes)
{
  SbString text;
  text.sprintf("%llu", (unsigned long long)bytes);
  return text;
}

} // namespace

uint64_t
PyxMemoryBudget::availableMemory(void)
{
  FILE * file = fopen("/proc/meminfo", "r");
  if (!file) return UNKNOWN;
  char line[256];
  uint64_t available = UNKNOWN;
  while (fgets(line, sizeof(line), file)) {
    unsigned long long kib = 0;
    if (sscanf(line, "MemAvailable: %llu kB", &kib) == 1) {
      available = uint64_t(kib) * 1024u;
      break;
    }
  }
  fclose(file);
  return available;
}

uint64_t
PyxMemoryBudget::addressSpaceLeft(void)
{
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return UNKNOWN;
  const uint64_t used = address_space_used();
  const uint64_t cap = uint64_t(limit.rlim_cur);
  return used < cap ? cap - used : 0;
}

SbBool
PyxMemoryBudget::fits(uint64_t bytes, SbString & refusal)
{
  const uint64_t available = PyxMemoryBudget::availableMemory();
  const uint64_t left = PyxMemoryBudget::addressSpaceLeft();
  if ((available == UNKNOWN || bytes <= available) && (left == UNKNOWN || bytes <= left)) {
    return TRUE;
  }
  const SbString availabletext = available == UNKNOWN
    ? SbString("an unknown number of bytes of memory available")
    : "the " + figure(available) + " bytes of memory available (MemAvailable)";
  const SbString lefttext = left == UNKNOWN
    ? SbString("the address space, which has no limit")
    : "the " + figure(left) + " bytes the address-space limit leaves";
  refusal = "needs " + figure(bytes) + " bytes, more than " + availabletext + " or " + lefttext;
  return FALSE;
}
