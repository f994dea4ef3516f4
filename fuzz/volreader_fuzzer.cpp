// Feeds arbitrary bytes to the VOL file reader as a file, and a volume
// it accepts to a data node: header checks, the voxel read, the
// sub-slice cut, the histogram and resampling.

#include <cstdint>
#include <cstdlib>

#include <DarezoZid/readers/SoVRVolFileReader.h>

#include "FuzzInput.h"

extern "C" int
LLVMFuzzerInitialize(int * argc, char *** argv)
{
  orvane_fuzz::initialise("");
  return 0;
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t * data, size_t size)
{
  SoVRVolFileReader reader;
  if (!orvane_fuzz::readInput(reader, data, size)) return 0;
  const SoVolumeData::SubMethod methods[] = {
    SoVolumeData::NEAREST, SoVolumeData::MAXIMUM, SoVolumeData::AVERAGE
  };
  orvane_fuzz::exerciseVolume(reader, methods, 3, 1.0e7f);
  return 0;
}
