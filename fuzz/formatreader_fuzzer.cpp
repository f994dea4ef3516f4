// Feeds arbitrary bytes to one of the NIfTI, NRRD and DICOM readers as
// a file (the target's definition picks which), and a volume it
// accepts to a data node: the size checks before allocation, the value
// mapping, the geometry, the sub-slice cut, the histogram and
// resampling.

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "FuzzInput.h"

#if defined(ORVANE_FUZZ_NIFTI)
#include <DarezoZid/readers/SoVRNiftiFileReader.h>
typedef SoVRNiftiFileReader FuzzedReader;
// nifticlib reads only files with a NIfTI name, and decompresses those
// whose name says gzip.
const char * const SUFFIX = ".nii";
const char * const GZIP_SUFFIX = ".nii.gz";
const bool WATCH_LIBRARY_OUTPUT = true;
#elif defined(ORVANE_FUZZ_NRRD)
#include <DarezoZid/readers/SoVRNrrdFileReader.h>
typedef SoVRNrrdFileReader FuzzedReader;
const char * const SUFFIX = ".nrrd";
const char * const GZIP_SUFFIX = NULL;
const bool WATCH_LIBRARY_OUTPUT = true;
#elif defined(ORVANE_FUZZ_DICOM)
#include <DarezoZid/readers/SoVRDicomFileReader.h>
typedef SoVRDicomFileReader FuzzedReader;
const char * const SUFFIX = ".dcm";
const char * const GZIP_SUFFIX = NULL;
// GDCM lets libjpeg complain on stderr while it tries the 8-bit decoder
// on 12-bit frames, valid ones too.
const bool WATCH_LIBRARY_OUTPUT = false;
#else
#error "define ORVANE_FUZZ_NIFTI, ORVANE_FUZZ_NRRD or ORVANE_FUZZ_DICOM"
#endif

namespace {

void
checkReport(const SoVRMedicalFileReader & reader)
{
  const SbVec3f spacing = reader.getVoxelSpacing();
  for (int axis = 0; axis < 3; axis++) {
    if (!(spacing[axis] > 0.0f) || !std::isfinite(spacing[axis])) abort();
    const SbVec3f direction = reader.getAxisDirection(axis);
    if (!std::isfinite(direction.length())) abort();
  }
  double slope, intercept;
  reader.getValueMapping(slope, intercept);
  if (!std::isfinite(slope) || !std::isfinite(intercept) || slope == 0.0) abort();
  (void)reader.getOrientationCode();
}

} // namespace

extern "C" int
LLVMFuzzerInitialize(int * argc, char *** argv)
{
  orvane_fuzz::initialise(SUFFIX, GZIP_SUFFIX);
  // The reader's one error is all a broken file gives.
  if (WATCH_LIBRARY_OUTPUT) orvane_fuzz::watchLibraryOutput();
  return 0;
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t * data, size_t size)
{
  FuzzedReader reader;
  if (!orvane_fuzz::readInput(reader, data, size)) return 0;
  checkReport(reader);
  // Boxes of physical proportions lie within the unit box.
  const SoVolumeData::SubMethod methods[] = { SoVolumeData::AVERAGE };
  orvane_fuzz::exerciseVolume(reader, methods, 1, 1.0001f);
  return 0;
}
