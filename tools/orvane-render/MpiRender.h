#ifndef ORVANE_RENDER_MPIRENDER_H
#define ORVANE_RENDER_MPIRENDER_H

// orvane-render --mpi: run by mpirun, each rank reads one part of a k-d
// split of the volume (VolumePart), windows it as the tool windows the
// whole (the default window from the histogram of every rank's voxels),
// builds the tool's scene on it and casts it; SoSortLastRenderer
// composites the parts on rank 0, which finishes the picture as the
// single-process tool does and writes the PNG. Errors of any rank are
// told in one line by rank 0, and every rank exits with status 1.

#include "Options.h"

namespace orvane_render {

// MPI_Init has not been called yet. Returns the exit status.
int renderWithMpi(orvane_tools::Options & options, int & argc, char **& argv);

} // namespace orvane_render

#endif // !ORVANE_RENDER_MPIRENDER_H
