#ifndef ORVANE_RENDER_VOLUMEPART_H
#define ORVANE_RENDER_VOLUMEPART_H

// One MPI rank's part of a volume file: the k-d split of the whole
// volume, and the voxels of the part (its own and the overlap the
// filtering at its faces needs) read from the file.
//
// A VOL file, an uncompressed NIfTI file and a raw NRRD file of
// unsigned, unscaled values are read by offset: only the rows of the
// part, so a rank reads its part and nothing else. Other files
// (compressed, DICOM, values mapped over the whole volume's range) are
// read whole by the format's reader on every rank, which keeps the part
// and frees the rest: they take the memory of the whole volume while
// they load. The built-in volume is made on
// every rank and cut.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <DarezoZid/mpi/SoSortLastRenderer.h>

#include "DarezoZid/misc/PyxPatientPlacement.h"
#include "Options.h"
#include "VoxelWindow.h"

namespace orvane_render {

struct VolumePart {
  SoSortLastRenderer::Part part;
  SbBox3f wholebox;
  int bits = 8;
  std::vector<uint8_t> stored;       // the part's voxels as stored, x fastest
  PyxPatientPlacement placement;
  uint64_t bytesread = 0;            // from the file

  orvane_tools::VoxelData source(void) const;
  // The part's own voxels (no overlap) as a histogram of values.
  std::vector<size_t> ownHistogram(void) const;
};

// Reads part `index` of `parts` of the options' input with `overlap`
// voxels around it. False with one line naming the file and the cause.
bool readVolumePart(const orvane_tools::Options & options, int parts, int index, int overlap,
                    VolumePart & volume, std::string & error);

} // namespace orvane_render

#endif // !ORVANE_RENDER_VOLUMEPART_H
