/*
 * Keeps each MPI rank's malloc arenas and llvmpipe threads within what its machine can give. The
 * arena cap has to come before any threads exist, while the CPU count needs a running MPI, since
 * it gathers the affinity masks of the ranks on one node; its result reaches llvmpipe through the
 * environment.
 */
#include "RankResources.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace orvane_render {

namespace {

const int ARENAS_UNDER_A_LIMIT = 2;

bool
address_space_limited(void)
{
  struct rlimit limit;
  return getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

bool
overlap(const cpu_set_t & a, const cpu_set_t & b)
{
  cpu_set_t both;
  CPU_AND(&both, &a, &b);
  return CPU_COUNT(&both) > 0;
}

} // namespace

void
capMallocArenas(void)
{
  if (address_space_limited()) mallopt(M_ARENA_MAX, ARENAS_UNDER_A_LIMIT);
}

RankCpus
shareCpusAmongRanks(MPI_Comm world)
{
  MPI_Comm node;
  MPI_Comm_split_type(world, MPI_COMM_TYPE_SHARED, 0, MPI_INFO_NULL, &node);
  int ranks = 1;
  MPI_Comm_size(node, &ranks);
  cpu_set_t mine;
  CPU_ZERO(&mine);
  if (sched_getaffinity(0, sizeof(mine), &mine) != 0) CPU_SET(0, &mine);
  std::vector<cpu_set_t> all(static_cast<size_t>(ranks));
  MPI_Allgather(&mine, int(sizeof(mine)), MPI_BYTE, all.data(), int(sizeof(mine)), MPI_BYTE, node);
  MPI_Comm_free(&node);
  RankCpus cpus;
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  // With 16 CPUs online and 2 ranks the share is 8, so a rank bound to one core counts as
  // narrowed. This is worked out even when LP_NUM_THREADS is set.
  cpus.narrowed = online > 0 && CPU_COUNT(&mine) < online / ranks;
  if (getenv("LP_NUM_THREADS")) return cpus;
  int sharing = 0;
  for (const cpu_set_t & other : all) sharing += overlap(mine, other) ? 1 : 0;
  // The count includes this rank's own mask: four ranks free to use the same 16 CPUs get 4 threads
  // each, and a rank alone on one core gets 1.
  cpus.threads = std::max(1, CPU_COUNT(&mine) / std::max(1, sharing));
  setenv("LP_NUM_THREADS", std::to_string(cpus.threads).c_str(), 0);
  return cpus;
}

} // namespace orvane_render
