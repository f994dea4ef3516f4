// Feeds arbitrary bytes to the reader of one row of the table of
// formats (ORVANE_FUZZ_READER names its key) as a file, and a volume it
// accepts to a data node: the size checks before allocation, the value
// mapping, the geometry, the sub-slice cut, the histogram and
// resampling.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <DarezoZid/readers/SoVRMedicalFileReader.h>

#include "DarezoZid/readers/PyxVolumeFileFormat.h"

#include "FuzzInput.h"

#ifndef ORVANE_FUZZ_READER
#error "define ORVANE_FUZZ_READER as the key of a row of the table of formats"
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

const PyxVolumeFormat * fuzzed = NULL;

// Some libraries go by the name: the input files end in the row's first
// suffix, and in its gzip suffix for inputs that start like gzip.
const char *
gzipSuffix(const PyxVolumeFormat & format)
{
  for (const char * const * suffix = format.suffixes; *suffix; suffix++) {
    const size_t length = strlen(*suffix);
    if (length > 3 && strcmp(*suffix + length - 3, ".gz") == 0) return *suffix;
  }
  return NULL;
}

} // namespace

extern "C" int
LLVMFuzzerInitialize(int * argc, char *** argv)
{
  fuzzed = PyxVolumeFileFormat::formatByKey(ORVANE_FUZZ_READER);
  if (!fuzzed) abort();
  orvane_fuzz::initialise(fuzzed->suffixes[0], gzipSuffix(*fuzzed));
  // The reader's one error is all a broken file gives.
#ifdef ORVANE_FUZZ_WATCH_LIBRARY_OUTPUT
  orvane_fuzz::watchLibraryOutput();
#endif
  return 0;
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t * data, size_t size)
{
  std::unique_ptr<SoVolumeReader> made(fuzzed->create());
  SoVRMedicalFileReader & reader = dynamic_cast<SoVRMedicalFileReader &>(*made);
  if (!orvane_fuzz::readInput(reader, data, size)) return 0;
  checkReport(reader);
  // Boxes of physical proportions lie within the unit box.
  const SoVolumeData::SubMethod methods[] = { SoVolumeData::AVERAGE };
  orvane_fuzz::exerciseVolume(reader, methods, 1, 1.0001f);
  return 0;
}
