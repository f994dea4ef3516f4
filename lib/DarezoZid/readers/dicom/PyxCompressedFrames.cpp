/*
 * Works out which fragments of encapsulated Pixel Data belong to which frame and has each frame's
 * compressed stream checked by the matching codec. The codec comes from the transfer syntax UID.
 * The check then finds the first fragment of each frame, joins a frame's fragments where there are
 * several, and hands the bytes on, stopping at the first frame refused. No state is kept between
 * calls. The fragments' positions and lengths are used as given, so they must already lie within
 * the file bytes.
 */
#include "DarezoZid/readers/dicom/PyxCompressedFrames.h"
#include "DarezoZid/readers/dicom/PyxJpeg2000Stream.h"
#include "DarezoZid/readers/dicom/PyxJpegLsStream.h"
#include "DarezoZid/readers/dicom/PyxJpegStream.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

typedef PyxCompressedFrames::Fragment Fragment;

const size_t ITEM_HEADER = 8;

uint32_t
u32le(const unsigned char * p)
{
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
    (uint32_t(p[3]) << 24);
}

// The fragments that start with the codec's own signature (SOI, or
// SOC for JPEG 2000; JP2 files start with a box).
std::vector<size_t>
signatureStarts(PyxCompressedFrames::Codec codec, const unsigned char * file,
                const std::vector<Fragment> & fragments)
{
  const unsigned char second = codec == PyxCompressedFrames::JPEG_2000 ? 0x4f : 0xd8;
  std::vector<size_t> starts;
  // Entry 0 is the offset table, so the search begins at 1.
  for (size_t f = 1; f < fragments.size(); f++) {
    const unsigned char * value = file + fragments[f].at;
    // A JP2 box has its length in bytes 0 to 3 and its type in bytes 4 to 7, hence the minimum of
    // 8 before the comparison.
    const bool jp2 = codec == PyxCompressedFrames::JPEG_2000 && fragments[f].length >= 8 &&
      memcmp(value + 4, "jP  ", 4) == 0;
    if (jp2 || (fragments[f].length >= 2 && value[0] == 0xff && value[1] == second)) {
      starts.push_back(f);
    }
  }
  return starts;
}

// The fragments the Basic Offset Table says each frame starts with.
std::vector<size_t>
tableStarts(const unsigned char * file, const std::vector<Fragment> & fragments,
            unsigned long frames)
{
  const Fragment & table = fragments[0];
  // The table holds one 32-bit offset per frame. With any other length, an empty one included, the
  // result is empty and the caller turns to the signatures.
  if (table.length != 4 * uint64_t(frames)) return std::vector<size_t>();
  std::vector<size_t> starts;
  // Offsets count from the first fragment's item header.
  uint64_t offset = 0;
  size_t f = 1;
  for (unsigned long frame = 0; frame < frames; frame++) {
    const uint32_t wanted = u32le(file + table.at + 4 * frame);
    // With fragments of 100, 50 and 80 bytes and a table of 0 and 166, frame 1 starts at fragment
    // 1. The offset then moves to 108 and 166, so frame 2 starts at fragment 3.
    while (f < fragments.size() && offset < wanted) {
      offset += ITEM_HEADER + fragments[f].length;
      f++;
    }
    // An offset that falls inside a fragment, past the last one or behind the current position
    // discards the whole table.
    if (f == fragments.size() || offset != wanted) return std::vector<size_t>();
    starts.push_back(f);
  }
  return starts;
}

// The index of the first fragment of each frame (fragments[0] being
// the offset table), or empty when they cannot be told apart.
std::vector<size_t>
frameStarts(PyxCompressedFrames::Codec codec, const unsigned char * file,
            const std::vector<Fragment> & fragments, unsigned long frames)
{
  std::vector<size_t> starts;
  const size_t count = fragments.size() - 1;
  if (count == frames || frames <= 1) {
    // A single frame owns all the fragments, so only its start is listed.
    for (size_t f = 1; f <= (frames <= 1 ? 1 : count); f++) starts.push_back(f);
    return starts;
  }
  starts = tableStarts(file, fragments, frames);
  // Were the first start not 1, the leading fragments would belong to no frame.
  if (!starts.empty() && starts.front() == 1) return starts;
  starts = signatureStarts(codec, file, fragments);
  // At least two frames are expected here, so equal counts also mean that front() has an element
  // to return.
  if (starts.size() == frames && starts.front() == 1) return starts;
  return std::vector<size_t>();
}

bool
checkStream(PyxCompressedFrames::Codec codec, const unsigned char * stream, size_t size,
            const PyxFrameShape & shape, std::string & problem)
{
  switch (codec) {
  case PyxCompressedFrames::JPEG: return PyxJpegStream::check(stream, size, shape, problem);
  case PyxCompressedFrames::JPEG_LS:
    return PyxJpegLsStream::check(stream, size, shape, problem);
  case PyxCompressedFrames::JPEG_2000:
    return PyxJpeg2000Stream::check(stream, size, shape, problem);
  case PyxCompressedFrames::UNCHECKED: break;
  }
  return true;
}

} // namespace

PyxCompressedFrames::Codec
PyxCompressedFrames::codecOf(const std::string & transfersyntax)
{
  const std::string prefix = "1.2.840.10008.1.2.4.";
  if (transfersyntax.compare(0, prefix.size(), prefix) != 0) return UNCHECKED;
  const std::string process = transfersyntax.substr(prefix.size());
  // JPEG baseline to lossless are numbered 50 to 70.
  const long number = strtol(process.c_str(), nullptr, 10);
  if (number >= 50 && number <= 70) return JPEG;
  if (process == "80" || process == "81") return JPEG_LS;
  if (process == "90" || process == "91" || process == "92" || process == "93") {
    return JPEG_2000;
  }
  return UNCHECKED;
}

bool
PyxCompressedFrames::check(Codec codec, const unsigned char * file,
                           const std::vector<Fragment> & fragments, unsigned long frames,
                           const PyxFrameShape & shape, std::string & problem)
{
  // Returning here also guarantees an offset table and at least one fragment to the code below.
  if (codec == UNCHECKED || fragments.size() < 2) return true;
  std::vector<size_t> starts = frameStarts(codec, file, fragments, frames);
  if (starts.empty()) {
    char text[128];
    snprintf(text, sizeof(text), "%lu frames in %zu fragments that cannot be told apart",
             frames, fragments.size() - 1);
    problem = text;
    return false;
  }
  // The end marker gives the last frame an upper bound: starts 1 and 3 with four entries become 1,
  // 3, 4, so frame 2 is fragment 3 alone.
  starts.push_back(fragments.size());
  std::vector<unsigned char> joined;
  for (size_t frame = 0; frame + 1 < starts.size(); frame++) {
    const size_t first = starts[frame], last = starts[frame + 1];
    const unsigned char * stream = file + fragments[first].at;
    size_t size = fragments[first].length;
    // A frame in several fragments is read as one stream, as GDCM does.
    if (last - first > 1) {
      joined.clear();
      for (size_t f = first; f < last; f++) {
        joined.insert(joined.end(), file + fragments[f].at,
                      file + fragments[f].at + fragments[f].length);
      }
      stream = joined.data();
      size = joined.size();
    }
    std::string cause;
    if (!checkStream(codec, stream, size, shape, cause)) {
      char text[64];
      snprintf(text, sizeof(text), "frame %zu holds ", frame + 1);
      problem = text + cause;
      return false;
    }
  }
  return true;
}
