#ifndef ORVANE_FUZZ_FUZZINPUT_H
#define ORVANE_FUZZ_FUZZINPUT_H

// What the reader fuzzers share: the library set up with its messages
// dropped, the input written to a temporary file a reader can open, and
// the checks run on a volume a reader accepted.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <DarezoZid/nodes/SoVolumeData.h>

class SoVolumeReader;

namespace orvane_fuzz {

// Initialises Coin and the library and makes the input file, whose name
// ends in suffix (some libraries go by the name), and with gzipsuffix a
// second one for inputs that start with the gzip magic. Aborts on
// failure.
void initialise(const char * suffix, const char * gzipsuffix = NULL);

// The input written to its file, and the path of the file written last.
const char * inputPath(void);
void writeInput(const uint8_t * data, size_t size);

// From this call on, what is written to standard error while a reader
// reads (libraries that print their own complaints besides the reader's
// one error) aborts with that text. beginRead() and endRead() enclose
// the read; they do nothing without the watch.
void watchLibraryOutput(void);
void beginRead(void);
void endRead(void);

// Writes the input and gives its path to reader; whether the reader
// accepted it. Aborts when a reader that refused it keeps a buffer.
template <class Reader>
bool
readInput(Reader & reader, const uint8_t * data, size_t size)
{
  writeInput(data, size);
  beginRead();
  reader.setUserData(const_cast<char *>(inputPath()));
  endRead();
  if (reader.isValid()) return true;
  if (reader.m_data) abort(); // an invalid reader keeps no buffer
  return false;
}

// The checks of an accepted volume: dimensions and box, every voxel
// byte read (so that AddressSanitizer sees a buffer shorter than the
// dimensions claim), the framed page of the last layer, and the volume
// in a data node: histogram, the last voxel and resampling by methods.
// Aborts on a broken invariant.
void exerciseVolume(SoVolumeReader & reader, const SoVolumeData::SubMethod * methods,
                    int methodcount, float boxlimit);

} // namespace orvane_fuzz

#endif // !ORVANE_FUZZ_FUZZINPUT_H
