#ifndef ORVANE_RENDER_VOLUMEPART_H
#define ORVANE_RENDER_VOLUMEPART_H

// One MPI rank's part of a volume file: the k-d split of the whole
// volume, and the voxels of the part (its own and the overlap the
// filtering at its faces needs) read from the file.
//
// A VOL file, an uncompressed NIfTI file and a raw NRRD file are read
// by offset: only the rows of the part, so a rank reads its part and
// nothing else. Unsigned, unscaled values are the voxels as they are;
// other values (signed, floating point, rescaled) are mapped to voxels
// by the rule the reader applies to the whole volume, which depends on
// the whole's range: the part keeps its file values and its own
// voxels' range until mapFileValues() is given the range merged over
// every part. Other files (compressed, DICOM) are read whole by the
// format's reader on every rank, which keeps the part and frees the
// rest: they take the memory of the whole volume while they load. The
// built-in volume is made on every rank and cut.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <DarezoZid/mpi/SoSortLastRenderer.h>

#include "DarezoZid/misc/PyxPatientPlacement.h"
#include "DarezoZid/readers/PyxValueMapping.h"
#include "Options.h"
#include "SceneLoader.h"
#include "VoxelWindow.h"

namespace orvane_render {

struct VolumePart {
  SoSortLastRenderer::Part part;
  SbBox3f wholebox;
  int bits = 8;
  std::vector<uint8_t> stored;       // the part's voxels as stored, x fastest
  PyxPatientPlacement placement;
  uint64_t bytesread = 0;            // from the file
  // What the file's reader found (its up axis and axis names), as the
  // single-process tool takes it; not present for VOL files.
  orvane_tools::VolumeFileInfo fileinfo;

  // Values still as the file gives them (swapped to this machine's
  // order), to be mapped to voxels; the range of the part's own ones.
  std::vector<uint8_t> filevalues;
  SoVRMedicalFileReader::StoredValues filestored;
  PyxValueMapping::Range ownrange;

  orvane_tools::VoxelData source(void) const;
  // The part's own voxels (no overlap) as a histogram of values.
  std::vector<size_t> ownHistogram(void) const;

  // Maps the file values, if any, to voxels by whole, the range of
  // every part's own values merged, as the reader maps the whole
  // volume. False with one line when there is no memory for them.
  bool mapFileValues(const PyxValueMapping::Range & whole, const std::string & name,
                     std::string & error);
};

// Reads part `index` of `parts` of the options' input with `overlap`
// voxels around it. False with one line naming the file and the cause.
bool readVolumePart(const orvane_tools::Options & options, int parts, int index, int overlap,
                    VolumePart & volume, std::string & error);

} // namespace orvane_render

#endif // !ORVANE_RENDER_VOLUMEPART_H
