/*
 * Walks a JPEG frame from SOI to EOI, segment by segment and scan by scan, and compares its frame
 * header with the DICOM description. Nothing is decoded: entropy-coded data is only searched for
 * the marker that ends it. Two flags keep the order, one frame header before the first scan and a
 * scan before EOI, while several scans may follow one another.
 */
#include "DarezoZid/readers/dicom/PyxJpegStream.h"
#include "DarezoZid/readers/dicom/PyxMarkerReader.h"

#include <cstdio>

namespace {

const unsigned char SOI = 0xd8;
const unsigned char SOS = 0xda;
const unsigned char EOI = 0xd9;

// The start-of-frame codes libjpeg decodes: baseline, extended,
// progressive and lossless, Huffman coded.
bool
decodedFrameKind(unsigned char code)
{
  return code >= 0xc0 && code <= 0xc3;
}

// The codes 0xc4, 0xc8 and 0xcc lie among the frame codes without starting a frame; 0xc4, the
// Huffman tables, belongs to ordinary frames and must get through.
bool
otherFrameKind(unsigned char code)
{
  return code >= 0xc5 && code <= 0xcf && code != 0xc8 && code != 0xcc;
}

// Precisions each kind allows: 8 (baseline), 8 or 12 (extended and
// progressive), 2 to 16 (lossless).
bool
precisionFits(unsigned char code, unsigned precision)
{
  if (code == 0xc0) return precision == 8;
  if (code == 0xc3) return precision >= 2 && precision <= 16;
  return precision == 8 || precision == 12;
}

bool
frameHeader(unsigned char code, const unsigned char * body, size_t size,
            const PyxFrameShape & shape, std::string & problem)
{
  char text[160];
  if (size < 6 || size != 6 + 3 * size_t(body[5])) {
    problem = "a malformed JPEG frame header";
    return false;
  }
  const unsigned precision = body[0];
  const unsigned rows = PyxMarkerReader::u16(body + 1);
  const unsigned columns = PyxMarkerReader::u16(body + 3);
  const unsigned components = body[5];
  if (components != shape.samples) {
    snprintf(text, sizeof(text), "a JPEG frame of %u components for %u samples per pixel",
             components, shape.samples);
  }
  else if (!precisionFits(code, precision) || precision > shape.bitsallocated) {
    snprintf(text, sizeof(text), "a JPEG frame (SOF%u) of %u bits for Bits Allocated %u",
             unsigned(code - 0xc0), precision, shape.bitsallocated);
  }
  else if (rows != shape.rows || columns != shape.columns) {
    snprintf(text, sizeof(text), "a JPEG frame of %ux%u pixels in an image of %ux%u",
             columns, rows, shape.columns, shape.rows);
  }
  else {
    for (unsigned c = 0; c < components; c++) {
      // Two factors of 1 to 4 share a byte: 0x21 is 2 across and 1 down. The byte after it picks a
      // quantisation table, 0 to 3.
      const unsigned sampling = body[7 + 3 * c];
      const unsigned horizontal = sampling >> 4, vertical = sampling & 15;
      if (horizontal < 1 || horizontal > 4 || vertical < 1 || vertical > 4 ||
          body[8 + 3 * c] > 3) {
        problem = "a malformed JPEG frame header";
        return false;
      }
    }
    return true;
  }
  problem = text;
  return false;
}

} // namespace

bool
PyxJpegStream::check(const unsigned char * stream, size_t size, const PyxFrameShape & shape,
                     std::string & problem)
{
  PyxMarkerReader reader(stream, size);
  unsigned char code;
  if (!reader.nextMarker(code, false) || code != SOI) {
    problem = "a JPEG frame that does not start with a JPEG image";
    return false;
  }
  bool framefound = false, scanfound = false;
  while (reader.nextMarker(code, true)) {
    const unsigned char * body;
    size_t bodysize;
    // Markers without a segment (TEM, RSTn, SOI) have no place between
    // segments and scans.
    if (code == EOI) return scanfound;
    if (code == 0x01 || (code >= 0xd0 && code <= 0xd8) || !reader.segment(body, bodysize)) {
      break;
    }
    if (otherFrameKind(code)) {
      char text[96];
      snprintf(text, sizeof(text), "a JPEG frame of a kind GDCM does not decode (SOF%u)",
               unsigned(code - 0xc0));
      problem = text;
      return false;
    }
    if (decodedFrameKind(code)) {
      if (framefound) break;
      if (!frameHeader(code, body, bodysize, shape, problem)) return false;
      framefound = true;
    }
    if (code == SOS) {
      // One count byte, two per component and three closing bytes: 6 for one component, 10 for
      // three. The skip stops on the 0xff of the next marker, so the loop's nextMarker() picks it
      // up.
      const bool scanfits = framefound && bodysize >= 1 && bodysize == 4 + 2 * size_t(body[0]);
      if (!scanfits || !reader.skipEntropyCodedData()) break;
      scanfound = true;
    }
  }
  // Scan data that runs out moves the reader to the end, which tells a short frame from a
  // malformed one.
  if (reader.left() == 0) {
    problem = "a JPEG frame cut short before its end (EOI)";
    return false;
  }
  char text[96];
  // The position depends on the failure: at the length field when segment() refused it, past the
  // segment when its contents or place were wrong.
  snprintf(text, sizeof(text), "a JPEG frame malformed at byte %zu", reader.position());
  problem = text;
  return false;
}
