// The checks of compressed DICOM frames, on the frames of the shared
// JPEG, JPEG-LS and JPEG 2000 files and on copies of them broken in the
// ways GDCM's decoders do not survive.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DarezoZid/readers/dicom/PyxCompressedFrames.h"
#include "DarezoZid/readers/dicom/PyxJpeg2000Stream.h"
#include "DarezoZid/readers/dicom/PyxJpegLsStream.h"
#include "DarezoZid/readers/dicom/PyxJpegStream.h"

#include "ToolRun.h"
#include "VolFileWriter.h"

namespace {

// Takes a compressed frame out of a shared DICOM file, alters its bytes or the shape the image
// claims for it, and checks that the codec's stream checker accepts it or refuses it for the
// expected reason. Each Breakage row pairs a Source with one change, and CodecStream applies it to
// a freshly read frame. The changes find their place by a marker search or by fixed offsets, so
// they depend on the layout of these particular files. The closing tests pack frames into
// fragments for PyxCompressedFrames::check and map transfer syntaxes to codecs.
typedef std::vector<unsigned char> Bytes;
typedef PyxCompressedFrames::Codec Codec;

// The one frame of a shared single-fragment file: from the codec's
// signature to the end of its item.
Bytes
firstFrame(const char * file, const Bytes & signature)
{
  const std::vector<uint8_t> bytes = orvane_test::readFile(
    orvane_test::sharedFile(std::string("formats/dicom/") + file));
  const auto start = std::search(bytes.begin(), bytes.end(), signature.begin(), signature.end());
  // The item's length is the four bytes before its value, so a signature found any earlier in the
  // file has no length to read. Failures return an empty frame, which the tests assert against.
  if (start == bytes.end() || start - bytes.begin() < 4) return Bytes();
  uint32_t length;
  // Copied with memcpy because the position need not be aligned. DICOM stores the length
  // little-endian, and it is used in the host's byte order as it stands.
  memcpy(&length, &*(start - 4), 4);
  if (length > size_t(bytes.end() - start)) return Bytes();
  return Bytes(start, start + length);
}

// One real frame and what its image says about it. The signature is the first four bytes of the
// stream, long enough to reach the code of the second marker.
struct Source {
  Codec codec;
  const char * file;
  Bytes signature;
  PyxFrameShape shape;
};

// Sets these four fields only; anything else in the shape stays as PyxFrameShape makes it.
PyxFrameShape
shape(unsigned columns, unsigned rows, unsigned bitsallocated, unsigned bitsstored)
{
  PyxFrameShape s;
  s.columns = columns;
  s.rows = rows;
  s.bitsallocated = bitsallocated;
  s.bitsstored = bitsstored;
  return s;
}

// The frame header (SOF1) follows the start of image directly, so byte 3 of the stream is the code
// that tells the kind of frame. 12 bits are stored in 16 allocated.
const Source JPEG12 = { PyxCompressedFrames::JPEG, "JPGExtended.dcm", { 0xff, 0xd8, 0xff, 0xc1 },
                        shape(256, 1024, 16, 12) };
const Source JPEGLS = { PyxCompressedFrames::JPEG_LS, "MR_small_jpeg_ls_lossless.dcm",
                        { 0xff, 0xd8, 0xff, 0xf7 }, shape(64, 64, 16, 16) };
// The image size segment (SIZ) follows the start of codestream directly, which is what lets the
// rows below address its fields by fixed offsets.
const Source JPEG2000 = { PyxCompressedFrames::JPEG_2000, "MR_small_jp2klossless.dcm",
                          { 0xff, 0x4f, 0xff, 0x51 }, shape(64, 64, 16, 16) };

// Hands the stream to the checker of its codec, which explains a refusal in problem. UNCHECKED has
// no checker and counts as refused, with problem left untouched.
bool
check(Codec codec, const Bytes & stream, const PyxFrameShape & shape, std::string & problem)
{
  switch (codec) {
  case PyxCompressedFrames::JPEG:
    return PyxJpegStream::check(stream.data(), stream.size(), shape, problem);
  case PyxCompressedFrames::JPEG_LS:
    return PyxJpegLsStream::check(stream.data(), stream.size(), shape, problem);
  case PyxCompressedFrames::JPEG_2000:
    return PyxJpeg2000Stream::check(stream.data(), stream.size(), shape, problem);
  case PyxCompressedFrames::UNCHECKED: break;
  }
  return false;
}

// Where a marker segment starts in a stream (its 0xff), or the size.
size_t
marker(const Bytes & stream, unsigned char code)
{
  // Takes the first matching pair of bytes without walking the segments, so it would also match
  // inside a segment's data. Writing at an offset from the result needs the marker to be there;
  // only cutting the stream at the result tolerates the size returned for a missing one.
  for (size_t at = 0; at + 1 < stream.size(); at++) {
    if (stream[at] == 0xff && stream[at + 1] == code) return at;
  }
  return stream.size();
}

// Overwrites two bytes in place, high byte first as in JPEG marker segments: 0xfff0 is stored as
// ff f0. The stream does not grow, so at + 1 must lie inside it.
void
put16(Bytes & stream, size_t at, unsigned value)
{
  stream[at] = uint8_t(value >> 8);
  stream[at + 1] = uint8_t(value);
}

struct Breakage {
  // Becomes the last part of the test's name, so it must be unique within its suite and hold only
  // letters and digits, as googletest requires.
  const char * name;
  const Source * source;
  // Changes the stream or the shape; an empty cause: still accepted.
  std::function<void(Bytes &, PyxFrameShape &)> change;
  // A part of the expected problem text, not the whole, so that details such as a byte position
  // may vary.
  const char * cause;
};

class CodecStream : public ::testing::TestWithParam<Breakage> {};

TEST_P(CodecStream, IsAcceptedOrRefusedWithItsCause)
{
  const Breakage & b = GetParam();
  Bytes stream = firstFrame(b.source->file, b.source->signature);
  // Stops here when the file or signature was not found, because the changes index into the stream
  // without checking its size.
  ASSERT_FALSE(stream.empty()) << b.source->file;
  PyxFrameShape frameshape = b.source->shape;
  b.change(stream, frameshape);
  std::string problem;
  const bool accepted = check(b.source->codec, stream, frameshape, problem);
  // A row without a cause expects acceptance, and then the refusal checks below must not run.
  if (*b.cause == '\0') {
    EXPECT_TRUE(accepted) << problem;
    return;
  }
  EXPECT_FALSE(accepted);
  EXPECT_NE(problem.find(b.cause), std::string::npos) << problem;
}

// For the rows that show the real frame passes; without them a checker that refuses everything
// could look right.
void
unchanged(Bytes &, PyxFrameShape &)
{
}

// Offsets from the start of the stream: byte 3 is the kind of frame and byte 11 the number of
// components. Raising that number to 3 leaves the header's length as it was, so the two no longer
// agree. OtherSize and WiderThanAllocated change the shape instead and keep the stream intact.
INSTANTIATE_TEST_SUITE_P(
  Jpeg, CodecStream,
  ::testing::Values(
    Breakage{"RealFrame", &JPEG12, unchanged, ""},
    Breakage{"OtherSize", &JPEG12, [](Bytes &, PyxFrameShape & s) { s.columns = 255; },
             "a JPEG frame of 256x1024 pixels in an image of 255x1024"},
    Breakage{"WiderThanAllocated", &JPEG12,
             [](Bytes &, PyxFrameShape & s) { s.bitsallocated = 8; },
             "a JPEG frame (SOF1) of 12 bits for Bits Allocated 8"},
    Breakage{"TwelveBitBaseline", &JPEG12, [](Bytes & j, PyxFrameShape &) { j[3] = 0xc0; },
             "a JPEG frame (SOF0) of 12 bits"},
    Breakage{"ArithmeticCoded", &JPEG12, [](Bytes & j, PyxFrameShape &) { j[3] = 0xc9; },
             "a kind GDCM does not decode (SOF9)"},
    Breakage{"ThreeComponents", &JPEG12, [](Bytes & j, PyxFrameShape &) { j[11] = 3; },
             "a malformed JPEG frame header"},
    // The fuzzer's input: a byte where the Huffman table segment starts
    // made GDCM assert in its 12-bit decoder.
    Breakage{"ByteBetweenSegments", &JPEG12,
             [](Bytes & j, PyxFrameShape &) { j[marker(j, 0xc4)] = 0x03; },
             "a JPEG frame malformed at byte"},
    // A segment running past the frame made GDCM's source loop for ever.
    Breakage{"SegmentPastTheEnd", &JPEG12,
             [](Bytes & j, PyxFrameShape &) {
               const size_t eoi = marker(j, 0xd9);
               // Turns the end marker into the start of an application segment (APP13), with no
               // room left behind it for the segment's contents.
               j[eoi + 1] = 0xed;
             },
             "a JPEG frame malformed at byte"},
    Breakage{"NoEndOfImage", &JPEG12,
             [](Bytes & j, PyxFrameShape &) { j.resize(marker(j, 0xd9)); },
             "cut short before its end (EOI)"},
    Breakage{"NoImage", &JPEG12, [](Bytes & j, PyxFrameShape &) { j[1] = 0xd9; },
             "does not start with a JPEG image"}),
  [](const ::testing::TestParamInfo<Breakage> & info) { return std::string(info.param.name); });

// Offsets from a marker's 0xff: in the frame header (0xf7), 2 is the length, 4 the precision and 9
// the number of components; in the preset parameters (0xf8), 4 is the kind, 5 the maximum value
// and 7, 9 and 11 the thresholds; in the scan header (0xda), 6 is the mapping table and 7 the
// near-lossless bound. ThresholdsOutOfOrder thus raises the first threshold to 768, above the one
// after it.
INSTANTIATE_TEST_SUITE_P(
  JpegLs, CodecStream,
  ::testing::Values(
    Breakage{"RealFrame", &JPEGLS, unchanged, ""},
    Breakage{"OtherSize", &JPEGLS, [](Bytes &, PyxFrameShape & s) { s.rows = 63; },
             "a JPEG-LS frame of 64x64 pixels in an image of 64x63"},
    // The fuzzer's input: CharLS refuses the frame header and GDCM loses
    // its copy of the frame.
    Breakage{"FrameHeaderLength", &JPEGLS,
             [](Bytes & j, PyxFrameShape &) { put16(j, marker(j, 0xf7) + 2, 0x28); },
             "a malformed JPEG-LS frame header"},
    Breakage{"NoComponents", &JPEGLS,
             [](Bytes & j, PyxFrameShape &) { j[marker(j, 0xf7) + 9] = 0; },
             "a malformed JPEG-LS frame header"},
    Breakage{"TwoComponents", &JPEGLS,
             [](Bytes & j, PyxFrameShape &) {
               const size_t sof = marker(j, 0xf7);
               // One component entry: its identifier, 1x1 sampling and a zero byte. It goes in
               // after the first entry, which ends 13 bytes from the marker.
               const Bytes second = { 2, 0x11, 0 };
               j.insert(j.begin() + sof + 13, second.begin(), second.end());
               // The length grows from 11 to 14 with the three bytes added. The header stays well
               // formed, so the refusal is about the component count and not about a malformed
               // header.
               put16(j, sof + 2, 14);
               j[sof + 9] = 2;
             },
             "a JPEG-LS frame of 2 components for 1 samples per pixel"},
    Breakage{"OneBit", &JPEGLS, [](Bytes & j, PyxFrameShape &) { j[marker(j, 0xf7) + 4] = 1; },
             "a JPEG-LS frame of 1 bits"},
    Breakage{"MappingTable", &JPEGLS,
             [](Bytes & j, PyxFrameShape &) { j[marker(j, 0xf8) + 4] = 2; },
             "extension parameters other than one set of presets"},
    Breakage{"MaximumAbovePrecision", &JPEGLS,
             [](Bytes & j, PyxFrameShape &) { j[marker(j, 0xf7) + 4] = 8; },
             "coding parameters out of range"},
    Breakage{"ThresholdsOutOfOrder", &JPEGLS,
             [](Bytes & j, PyxFrameShape &) { put16(j, marker(j, 0xf8) + 7, 0x0300); },
             "coding parameters out of range"},
    // The fuzzer's input: a mapping table named in the scan header.
    Breakage{"ScanMappingTable", &JPEGLS,
             [](Bytes & j, PyxFrameShape &) { j[marker(j, 0xda) + 6] = 1; },
             "coding parameters out of range"},
    Breakage{"NearLosslessAboveHalfTheRange", &JPEGLS,
             [](Bytes & j, PyxFrameShape &) {
               // A range of 0 to 256 with the default thresholds.
               const size_t lse = marker(j, 0xf8);
               put16(j, lse + 5, 0x100);
               // A threshold of zero asks for the default, so the file's own thresholds cannot be
               // what is refused under the new maximum.
               for (size_t t = 7; t <= 11; t += 2) put16(j, lse + t, 0);
               // Half of the maximum 256 is 128, so 200 is too large, though it is within the 255
               // that a byte can hold.
               j[marker(j, 0xda) + 7] = 200;
             },
             "coding parameters out of range"},
    Breakage{"OtherMarker", &JPEGLS,
             [](Bytes & j, PyxFrameShape &) { j[marker(j, 0xf8) + 1] = 0xc4; },
             "the marker FFC4 before its scan"},
    Breakage{"NoScan", &JPEGLS, [](Bytes & j, PyxFrameShape &) { j.resize(marker(j, 0xda)); },
             "a JPEG-LS frame whose header is malformed"}),
  [](const ::testing::TestParamInfo<Breakage> & info) { return std::string(info.param.name); });

// A JPEG 2000 codestream in the boxes of a JP2 file.
void
inJp2Boxes(Bytes & j, PyxFrameShape &)
{
  // The signature box, then the file type box, each opening with its own length: 12 and 20 bytes.
  // The codestream box follows them directly.
  const Bytes signature = { 0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0d, 0x0a, 0x87, 0x0a };
  const Bytes filetype = { 0, 0, 0, 20, 'f', 't', 'y', 'p', 'j', 'p', '2', ' ',
                           0, 0, 0, 0, 'j', 'p', '2', ' ' };
  Bytes box = { 0, 0, 0, 0, 'j', 'p', '2', 'c' };
  // A box's length counts its own 8-byte header as well as the codestream.
  const uint32_t length = uint32_t(j.size() + 8);
  // Writes the length high byte first: the shift is 24 for i = 0 and 0 for i = 3.
  for (int i = 0; i < 4; i++) box[i] = uint8_t(length >> (24 - 8 * i));
  Bytes file = signature;
  file.insert(file.end(), filetype.begin(), filetype.end());
  file.insert(file.end(), box.begin(), box.end());
  file.insert(file.end(), j.begin(), j.end());
  // Replaced only at the end, because the stream is still read for its size and contents above.
  j = file;
}

// Fixed offsets into the SIZ segment: the tile width is the four bytes from 24 and the number of
// components the two from 40. ComponentCountBesideItsLength changes that number but not the
// segment's length, which depends on it.
INSTANTIATE_TEST_SUITE_P(
  Jpeg2000, CodecStream,
  ::testing::Values(
    Breakage{"RealFrame", &JPEG2000, unchanged, ""},
    Breakage{"InJp2Boxes", &JPEG2000, inJp2Boxes, ""},
    Breakage{"OtherSize", &JPEG2000, [](Bytes &, PyxFrameShape & s) { s.columns = 32; },
             "a JPEG 2000 frame of 64x64 pixels in an image of 32x64"},
    Breakage{"WiderThanAllocated", &JPEG2000,
             [](Bytes &, PyxFrameShape & s) { s.bitsallocated = 8; },
             "a JPEG 2000 frame of 16 bits (subsampled 1x1) for Bits Allocated 8"},
    Breakage{"NoTileWidth", &JPEG2000,
             [](Bytes & j, PyxFrameShape &) {
               // Clears the four-byte tile width in two halves.
               put16(j, 24, 0);
               put16(j, 26, 0);
             },
             "a JPEG 2000 image its tiles do not fit"},
    Breakage{"ComponentCountBesideItsLength", &JPEG2000,
             [](Bytes & j, PyxFrameShape &) { put16(j, 40, 3); },
             "a malformed JPEG 2000 image size (SIZ)"},
    // The fuzzer's input: GDCM's own walk of the markers follows the
    // length of a segment that runs past the frame.
    Breakage{"SegmentPastTheEnd", &JPEG2000,
             [](Bytes & j, PyxFrameShape &) { put16(j, marker(j, 0x52) + 2, 0xfff0); },
             "a JPEG 2000 codestream malformed at byte"},
    Breakage{"ShortCodingStyle", &JPEG2000,
             [](Bytes & j, PyxFrameShape &) {
               const size_t cod = marker(j, 0x52);
               // A length of 2 covers the length field alone, so the segment has no parameters.
               // The bytes up to the 0x5c marker are then removed, so that the next marker stands
               // right behind it and the short segment is the only thing wrong.
               put16(j, cod + 2, 2);
               // What followed the coding style becomes a segment of its own.
               j.erase(j.begin() + cod + 4, j.begin() + marker(j, 0x5c));
             },
             "a JPEG 2000 codestream malformed at byte"},
    Breakage{"TilePartPastTheEnd", &JPEG2000,
             [](Bytes & j, PyxFrameShape &) {
               const size_t sot = marker(j, 0x90);
               // Overwrites the high half of the tile-part's four-byte length, which makes it more
               // than two thousand million bytes.
               put16(j, sot + 6, 0x7fff);
             },
             "a JPEG 2000 codestream malformed at byte"},
    Breakage{"NoCodestream", &JPEG2000, [](Bytes & j, PyxFrameShape &) { j[1] = 0x51; },
             "does not start with a codestream header"}),
  [](const ::testing::TestParamInfo<Breakage> & info) { return std::string(info.param.name); });

// Fragments of a made-up file: the offset table, then the frames' bytes
// one fragment after the other.
struct FragmentedFile {
  Bytes bytes;
  std::vector<PyxCompressedFrames::Fragment> fragments;

  void add(const Bytes & value)
  {
    // Room for an item's tag and length, left as zeros: the fragment list carries the positions
    // and lengths instead.
    const size_t header = 8;
    this->bytes.resize(this->bytes.size() + header);
    // Recorded after the header is added and before the value, so the offset is that of the
    // value's first byte. An empty first item gets offset 8, and the one after it offset 16.
    this->fragments.push_back({ this->bytes.size(), uint32_t(value.size()) });
    this->bytes.insert(this->bytes.end(), value.begin(), value.end());
  }
};

// A frame split over two fragments is read as one stream; each frame of
// a multi-frame file is checked.
TEST(CompressedFrames, FramesAreCheckedWholeAndEachOne)
{
  const Bytes frame = firstFrame(JPEGLS.file, JPEGLS.signature);
  ASSERT_FALSE(frame.empty());
  std::string problem;

  FragmentedFile split;
  // An empty first item stands for an offset table that lists nothing; the frames begin with the
  // fragment after it.
  split.add(Bytes());
  // Ten bytes end inside the frame header, so neither fragment could pass by itself.
  split.add(Bytes(frame.begin(), frame.begin() + 10));
  split.add(Bytes(frame.begin() + 10, frame.end()));
  EXPECT_TRUE(PyxCompressedFrames::check(PyxCompressedFrames::JPEG_LS, split.bytes.data(),
                                         split.fragments, 1, JPEGLS.shape, problem))
    << problem;

  Bytes broken = frame;
  // The same change as in the NoComponents row: the frame header announces no components.
  broken[marker(broken, 0xf7) + 9] = 0;
  FragmentedFile two;
  two.add(Bytes());
  two.add(frame);
  two.add(broken);
  EXPECT_FALSE(PyxCompressedFrames::check(PyxCompressedFrames::JPEG_LS, two.bytes.data(),
                                          two.fragments, 2, JPEGLS.shape, problem));
  // Frames are numbered from 1 in the problem. The first frame is intact, so this also shows that
  // checking goes on past a good one.
  EXPECT_EQ(problem, "frame 2 holds a malformed JPEG-LS frame header");

  // Without an offset table, frames start at the fragments that start
  // with SOI.
  FragmentedFile unlisted;
  unlisted.add(Bytes());
  // Three fragments for two frames: the first and third start with SOI, the second does not and so
  // continues frame 1. Frame 2 is then the broken one, as the message must say.
  unlisted.add(Bytes(frame.begin(), frame.begin() + 10));
  unlisted.add(Bytes(frame.begin() + 10, frame.end()));
  unlisted.add(broken);
  EXPECT_FALSE(PyxCompressedFrames::check(PyxCompressedFrames::JPEG_LS, unlisted.bytes.data(),
                                          unlisted.fragments, 2, JPEGLS.shape, problem));
  EXPECT_EQ(problem, "frame 2 holds a malformed JPEG-LS frame header");
  EXPECT_FALSE(PyxCompressedFrames::check(PyxCompressedFrames::JPEG_LS, unlisted.bytes.data(),
                                          unlisted.fragments, 4, JPEGLS.shape, problem));
  // Four frames cannot come from three fragments. The comparison is with the whole text, so the
  // new problem must replace the one left in the string by the check before.
  EXPECT_EQ(problem, "4 frames in 3 fragments that cannot be told apart");
}

// Several transfer syntaxes can share a codec, as the two JPEG ones ending in 51 and 70 do. MPEG-2
// video (100) and RLE (1.2.5) are compressed too, but map to UNCHECKED.
TEST(CompressedFrames, CodecIsTheTransferSyntaxs)
{
  EXPECT_EQ(PyxCompressedFrames::codecOf("1.2.840.10008.1.2.4.51"), PyxCompressedFrames::JPEG);
  EXPECT_EQ(PyxCompressedFrames::codecOf("1.2.840.10008.1.2.4.70"), PyxCompressedFrames::JPEG);
  EXPECT_EQ(PyxCompressedFrames::codecOf("1.2.840.10008.1.2.4.80"),
            PyxCompressedFrames::JPEG_LS);
  EXPECT_EQ(PyxCompressedFrames::codecOf("1.2.840.10008.1.2.4.91"),
            PyxCompressedFrames::JPEG_2000);
  EXPECT_EQ(PyxCompressedFrames::codecOf("1.2.840.10008.1.2.4.100"),
            PyxCompressedFrames::UNCHECKED);
  EXPECT_EQ(PyxCompressedFrames::codecOf("1.2.840.10008.1.2.5"),
            PyxCompressedFrames::UNCHECKED);
}

} // namespace
