/*
 * Checks that a JPEG 2000 frame agrees with its DICOM description and that its markers chain
 * together inside the given bytes, without decoding a sample. A JP2 wrapper is peeled off first;
 * then one PyxMarkerReader is handed through the main header and the tile-parts, its position
 * being the state they share. headerSegments() reads both kinds of header and leaves the caller to
 * accept or refuse the marker that ended it. The data of a tile-part is jumped over by its stated
 * length.
 */
#include "DarezoZid/readers/dicom/PyxJpeg2000Stream.h"
#include "DarezoZid/readers/dicom/PyxMarkerReader.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

const unsigned char SOC = 0x4f;
const unsigned char SIZ = 0x51;
const unsigned char COD = 0x52;
const unsigned char QCD = 0x5c;
const unsigned char SOT = 0x90;
const unsigned char SOD = 0x93;
const unsigned char EOC = 0xd9;

// The JPEG 2000 standard numbers tile-parts with 16 bits.
const uint64_t MAX_TILES = 65535;

const unsigned char JP2_SIGNATURE[12] = { 0, 0, 0, 12, 'j', 'P', ' ', ' ',
                                          0x0d, 0x0a, 0x87, 0x0a };

// The contents of the contiguous codestream box of a JP2 file, or
// false without one.
bool
codestreamBox(const unsigned char *& stream, size_t & size)
{
  size_t at = 0;
  while (size - at >= 8) {
    uint64_t length = PyxMarkerReader::u32(stream + at);
    size_t header = 8;
    if (length == 1) {
      if (size - at < 16) return false;
      length = (uint64_t(PyxMarkerReader::u32(stream + at + 8)) << 32) |
        PyxMarkerReader::u32(stream + at + 12);
      header = 16;
    }
    else if (length == 0) {
      length = size - at;
    }
    // A length covers its own header, so a smaller one would not lead past the box. The upper
    // bound keeps at within size, so size - at cannot wrap.
    if (length < header || length > size - at) return false;
    if (memcmp(stream + at + 4, "jp2c", 4) == 0) {
      // Narrows the caller's view in place: later byte offsets count from the codestream, not from
      // the start of the JP2 file.
      stream += at + header;
      size = size_t(length) - header;
      return true;
    }
    at += size_t(length);
  }
  return false;
}

// Rounds up: 1000 columns in tiles of 256 give (1000 + 255) / 256 = 4. b must not be 0.
uint64_t
ceilDiv(uint64_t a, uint64_t b)
{
  return (a + b - 1) / b;
}

bool
imageSize(const unsigned char * body, size_t size, const PyxFrameShape & shape,
          std::string & problem)
{
  char text[160];
  if (size < 36 || size != 36 + 3 * size_t(PyxMarkerReader::u16(body + 34))) {
    problem = "a malformed JPEG 2000 image size (SIZ)";
    return false;
  }
  // width and height are the far edges on the reference grid, not the image size: with x0 = 100
  // and width = 612 the frame has 512 columns.
  const uint32_t width = PyxMarkerReader::u32(body + 2), height = PyxMarkerReader::u32(body + 6);
  const uint32_t x0 = PyxMarkerReader::u32(body + 10), y0 = PyxMarkerReader::u32(body + 14);
  const uint32_t tilewidth = PyxMarkerReader::u32(body + 18);
  const uint32_t tileheight = PyxMarkerReader::u32(body + 22);
  const uint32_t tilex0 = PyxMarkerReader::u32(body + 26);
  const uint32_t tiley0 = PyxMarkerReader::u32(body + 30);
  const unsigned components = PyxMarkerReader::u16(body + 34);
  // The order counts: the tile sizes are known to be nonzero, and the tile origin to lie at or
  // before the image origin, before ceilDiv() gets them. The first tile must reach past the image
  // origin, summed in 64 bits so that it cannot wrap.
  const bool tilesfit = width > x0 && height > y0 && tilewidth > 0 && tileheight > 0 &&
    tilex0 <= x0 && tiley0 <= y0 && uint64_t(tilex0) + tilewidth > x0 &&
    uint64_t(tiley0) + tileheight > y0 &&
    ceilDiv(width - tilex0, tilewidth) * ceilDiv(height - tiley0, tileheight) <= MAX_TILES;
  if (!tilesfit) {
    problem = "a JPEG 2000 image its tiles do not fit";
    return false;
  }
  if (components != shape.samples) {
    snprintf(text, sizeof(text), "a JPEG 2000 frame of %u components for %u samples per "
             "pixel", components, shape.samples);
    problem = text;
    return false;
  }
  if (width - x0 != shape.columns || height - y0 != shape.rows) {
    snprintf(text, sizeof(text), "a JPEG 2000 frame of %ux%u pixels in an image of %ux%u",
             unsigned(width - x0), unsigned(height - y0), shape.columns, shape.rows);
    problem = text;
    return false;
  }
  for (unsigned c = 0; c < components; c++) {
    // The low seven bits hold the precision less one, the top bit the sign: 0x8b is a signed
    // 12-bit component.
    const unsigned precision = (body[36 + 3 * c] & 0x7f) + 1;
    if (precision > shape.bitsallocated || body[37 + 3 * c] != 1 || body[38 + 3 * c] != 1) {
      snprintf(text, sizeof(text), "a JPEG 2000 frame of %u bits (subsampled %ux%u) for "
               "Bits Allocated %u", precision, unsigned(body[37 + 3 * c]),
               unsigned(body[38 + 3 * c]), shape.bitsallocated);
      problem = text;
      return false;
    }
  }
  return true;
}

// The marker segments of the main header or of a tile-part header, up
// to the marker that ends it (SOT or SOD), which is left unread in end.
bool
headerSegments(PyxMarkerReader & reader, unsigned char & end)
{
  unsigned char code;
  while (reader.nextMarker(code, false)) {
    if (code == SOT || code == SOD) {
      end = code;
      return true;
    }
    const unsigned char * body;
    size_t bodysize;
    if (!reader.segment(body, bodysize)) return false;
    // GDCM reads the coding style and quantisation bytes it looks for.
    if ((code == COD && bodysize < 10) || (code == QCD && bodysize < 2)) return false;
  }
  return false;
}

// The tile-parts from the first SOT to EOC or the end of the stream.
bool
tileParts(PyxMarkerReader & reader)
{
  unsigned char code = SOT;
  do {
    // The SOT marker is already consumed on each pass, by headerSegments() or nextMarker(), but
    // the tile-part length counts from its 0xff, two bytes back.
    const size_t start = reader.position() - 2;
    const unsigned char * body;
    size_t bodysize;
    if (!reader.segment(body, bodysize) || bodysize != 8) return false;
    const uint32_t length = PyxMarkerReader::u32(body + 2);
    unsigned char end;
    if (!headerSegments(reader, end) || end != SOD) return false;
    // A length of 0: the last tile-part, up to EOC.
    if (length == 0) return true;
    // At least the header up to SOD, at most the rest of the stream: SOT and SOD alone take 12 + 2
    // = 14 bytes, so a length of 13 is refused.
    if (length < reader.position() - start || length > reader.position() + reader.left() - start) {
      return false;
    }
    reader.seek(start + length);
    if (reader.left() < 2) return true;
  } while (reader.nextMarker(code, false) && code == SOT);
  // nextMarker() leaves code alone when it fails, so a tile-part not followed by a marker still
  // has SOT here and is refused.
  return code == EOC;
}

} // namespace

bool
PyxJpeg2000Stream::check(const unsigned char * stream, size_t size, const PyxFrameShape & shape,
                         std::string & problem)
{
  if (size >= sizeof(JP2_SIGNATURE) && memcmp(stream, JP2_SIGNATURE, sizeof(JP2_SIGNATURE)) == 0 &&
      !codestreamBox(stream, size)) {
    problem = "a JPEG 2000 file without a codestream";
    return false;
  }
  PyxMarkerReader reader(stream, size);
  unsigned char code;
  const unsigned char * body;
  size_t bodysize;
  if (!reader.nextMarker(code, false) || code != SOC || !reader.nextMarker(code, false) ||
      code != SIZ || !reader.segment(body, bodysize)) {
    problem = "a JPEG 2000 frame that does not start with a codestream header";
    return false;
  }
  if (!imageSize(body, bodysize, shape, problem)) return false;
  unsigned char end;
  if (!headerSegments(reader, end) || end != SOT || !tileParts(reader)) {
    char text[96];
    snprintf(text, sizeof(text), "a JPEG 2000 codestream malformed at byte %zu",
             reader.position());
    problem = text;
    return false;
  }
  return true;
}
