#ifndef ORVANE_RENDER_RANKRESOURCES_H
#define ORVANE_RENDER_RANKRESOURCES_H

// What one MPI rank takes of its machine besides its part of the
// volume: malloc's arenas and llvmpipe's threads. Several ranks share
// a machine's cores, and a rank under an address-space limit
// (ulimit -v) needs its address space for its voxels.

#include <mpi.h>

namespace orvane_render {

// Under an address-space limit, at most two malloc arenas: glibc gives
// each thread that contends for one its own, 64 MB of address space
// apiece, which with llvmpipe's and OpenMPI's threads is 2 GB before a
// voxel. Called before MPI_Init starts threads.
void capMallocArenas(void);

struct RankCpus {
  int threads = 0;        // llvmpipe's, set here; 0: left to LP_NUM_THREADS
  // Bound to fewer CPUs than its share of the node's: OpenMPI binds
  // each of one or two ranks to one core unless told --bind-to none.
  bool narrowed = false;
};

// Unless LP_NUM_THREADS is set, llvmpipe gets the CPUs this rank may
// run on divided among the ranks of its node that may run on them too
// (by default it starts one thread per CPU in every rank). Collective
// over the ranks of world; called before the first OpenGL context.
RankCpus shareCpusAmongRanks(MPI_Comm world);

} // namespace orvane_render

#endif // !ORVANE_RENDER_RANKRESOURCES_H
