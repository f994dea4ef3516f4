/*
 * Checks a JPEG-LS frame against its DICOM description and then tries it out with CharLS. The
 * first stage walks the header segments up to the first scan, the second reads and decodes the
 * frame and throws the pixels away. The walk gathers the frame header and the presets in one
 * Header, which the scan header check reads last, when both have been seen. What follows the first
 * scan header is not walked but left to CharLS.
 */
#include "DarezoZid/readers/dicom/PyxJpegLsStream.h"
#include "DarezoZid/readers/dicom/PyxMarkerReader.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include <charls/charls.h>

namespace {

const unsigned char SOI = 0xd8;
const unsigned char SOS = 0xda;
const unsigned char DRI = 0xdd;
const unsigned char SOF55 = 0xf7;
const unsigned char LSE = 0xf8;
const unsigned char COM = 0xfe;

// What the segments before the scan have said so far. The two flags also serve to refuse a second
// frame header or set of presets; a 0 among the preset values stands for the default.
struct Header {
  bool framefound = false;
  unsigned precision = 0;
  unsigned components = 0;
  bool presetsfound = false;
  unsigned maxval = 0, t1 = 0, t2 = 0, t3 = 0, reset = 0;
};

// Expects precision, rows, columns and component count, then three bytes per component: 9 bytes
// for one component, 15 for three. The precision limits also keep the shifts by it in presetsFit()
// and scanHeader() in range.
bool
frameHeader(const unsigned char * body, size_t size, const PyxFrameShape & shape,
            Header & header, std::string & problem)
{
  char text[160];
  if (header.framefound || size < 6 || size != 6 + 3 * size_t(body[5])) {
    problem = "a malformed JPEG-LS frame header";
    return false;
  }
  header.framefound = true;
  header.precision = body[0];
  const unsigned rows = PyxMarkerReader::u16(body + 1);
  const unsigned columns = PyxMarkerReader::u16(body + 3);
  header.components = body[5];
  if (header.components != shape.samples) {
    snprintf(text, sizeof(text), "a JPEG-LS frame of %u components for %u samples per "
             "pixel", header.components, shape.samples);
  }
  else if (header.precision < 2 || header.precision > 16 ||
           header.precision > shape.bitsallocated) {
    snprintf(text, sizeof(text), "a JPEG-LS frame of %u bits for Bits Allocated %u",
             header.precision, shape.bitsallocated);
  }
  else if (rows != shape.rows || columns != shape.columns) {
    snprintf(text, sizeof(text), "a JPEG-LS frame of %ux%u pixels in an image of %ux%u",
             columns, rows, shape.columns, shape.rows);
  }
  else {
    return true;
  }
  problem = text;
  return false;
}

// Only preset coding parameters (LSE id 1); mapping tables and the
// like have no use in a grey-value image.
bool
presets(const unsigned char * body, size_t size, Header & header, std::string & problem)
{
  // One id byte and five 16-bit values make 11 bytes. The values are only stored here: this
  // segment may come before the frame header, so the precision they must fit may not be known yet.
  if (header.presetsfound || size != 11 || body[0] != 1) {
    problem = "a JPEG-LS frame with extension parameters other than one set of presets";
    return false;
  }
  header.presetsfound = true;
  header.maxval = PyxMarkerReader::u16(body + 1);
  header.t1 = PyxMarkerReader::u16(body + 3);
  header.t2 = PyxMarkerReader::u16(body + 5);
  header.t3 = PyxMarkerReader::u16(body + 7);
  header.reset = PyxMarkerReader::u16(body + 9);
  return true;
}

// The preset values CharLS accepts: zero (its default) or within the
// sample range, the thresholds in order.
bool
presetsFit(const Header & header, unsigned nearlossless)
{
  const unsigned largest = (1u << header.precision) - 1;
  if (header.maxval > largest) return false;
  const unsigned maxval = header.maxval != 0 ? header.maxval : largest;
  // Each threshold must be no lower than the last nonzero one: with near-lossless 0 and 12 bits,
  // 18, 67, 276 pass, while 0, 67, 18 fail.
  unsigned previous = nearlossless + 1;
  for (unsigned threshold : { header.t1, header.t2, header.t3 }) {
    if (threshold == 0) continue;
    if (threshold < previous || threshold > maxval) return false;
    previous = threshold;
  }
  return header.reset == 0 || (header.reset >= 3 && header.reset <= std::max(255u, maxval));
}

// What CharLS reads of the first scan header: one component or all of
// them, no mapping tables, a near-lossless bound and an interleave mode
// within range, no point transform.
bool
scanHeader(const unsigned char * body, size_t size, const Header & header,
           std::string & problem)
{
  const size_t count = size >= 1 ? body[0] : 0;
  // A count byte, two bytes per component and three closing bytes: 6 for a single component, whose
  // near-lossless bound is then body[3], interleave mode body[4] and point transform body[5].
  if (!header.framefound || size != 4 + 2 * count || count == 0 ||
      (count != 1 && count != header.components)) {
    problem = "a malformed JPEG-LS scan header";
    return false;
  }
  bool sound = true;
  for (size_t c = 0; c < count; c++) sound = sound && body[2 + 2 * c] == 0;
  const unsigned nearlossless = body[1 + 2 * count];
  const unsigned interleave = body[2 + 2 * count];
  const unsigned maxval = header.maxval != 0 ? header.maxval : (1u << header.precision) - 1;
  // The near-lossless bound may reach half the largest sample value: 127 for 8 bits by default. A
  // single component has nothing to interleave, so its mode must be 0.
  sound = sound && nearlossless <= std::min(255u, maxval / 2) && interleave <= 2 &&
    (count > 1 || interleave == 0) && (body[3 + 2 * count] & 0x0f) == 0 &&
    (!header.presetsfound || presetsFit(header, nearlossless));
  if (!sound) {
    problem = "a JPEG-LS frame with coding parameters out of range";
    return false;
  }
  return true;
}


// Ends at the first SOS, whose check gives the verdict. The loop is left without a return only
// where a marker or segment could not be read, so the message after it names that place.
bool
walkHeader(const unsigned char * stream, size_t size, const PyxFrameShape & shape,
           std::string & problem)
{
  PyxMarkerReader reader(stream, size);
  unsigned char code;
  if (!reader.nextMarker(code, false) || code != SOI) {
    problem = "a JPEG-LS frame that does not start with a JPEG image";
    return false;
  }
  Header header;
  while (reader.nextMarker(code, true)) {
    const unsigned char * body;
    size_t bodysize;
    const bool known = code == SOF55 || code == LSE || code == SOS || code == DRI ||
      code == COM || (code >= 0xe0 && code <= 0xef);
    if (!known) {
      char text[96];
      snprintf(text, sizeof(text), "a JPEG-LS frame with the marker %02X%02X before its "
               "scan", 0xffu, unsigned(code));
      problem = text;
      return false;
    }
    if (!reader.segment(body, bodysize)) break;
    bool sound = true;
    if (code == SOF55) sound = frameHeader(body, bodysize, shape, header, problem);
    if (code == LSE) sound = presets(body, bodysize, header, problem);
    if (code == SOS) return scanHeader(body, bodysize, header, problem);
    if (code == DRI && bodysize != 2) {
      problem = "a malformed JPEG-LS restart interval";
      sound = false;
    }
    if (!sound) return false;
  }
  char text[96];
  snprintf(text, sizeof(text), "a JPEG-LS frame whose header is malformed at byte %zu",
           reader.position());
  problem = text;
  return false;
}

// The walk above tells what is wrong in words; CharLS has the last
// word. GDCM loses its copy of a frame CharLS cannot read or decode, so
// the frame is read and decoded here first, with the calls GDCM makes
// (a frame too large to decode twice is left to GDCM).
const size_t MAX_CHECKED_DECODE = size_t(256) << 20;

bool
charlsDecodes(const unsigned char * stream, size_t size, std::string & problem)
{
  JlsParameters parameters = {};
  char message[256] = "";
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  CharlsApiResultType result = JpegLsReadHeader(stream, size, &parameters, message);
  if (result != CharlsApiResultType::OK) {
    problem = std::string("a JPEG-LS frame header CharLS cannot read (") + message + ")";
    return false;
  }
  // Samples above 8 bits take two bytes: 512 x 512 pixels with one component of 12 bits need
  // 524288. Negative values count as 0, as the cast to size_t would turn them into huge ones.
  const size_t decoded = size_t(std::max(parameters.width, 0)) *
    size_t(std::max(parameters.height, 0)) * size_t(std::max(parameters.components, 0)) *
    (parameters.bitsPerSample > 8 ? 2 : 1);
  // True here means untried, not decoded: a size of 0 or above 256 MiB passes on its header alone.
  if (decoded == 0 || decoded > MAX_CHECKED_DECODE) return true;
  std::vector<unsigned char> pixels(decoded);
  result = JpegLsDecode(pixels.data(), pixels.size(), stream, size, &parameters, message);
#pragma GCC diagnostic pop
  if (result != CharlsApiResultType::OK) {
    problem = std::string("a JPEG-LS frame CharLS cannot decode (") + message + ")";
    return false;
  }
  return true;
}

} // namespace

bool
PyxJpegLsStream::check(const unsigned char * stream, size_t size, const PyxFrameShape & shape,
                       std::string & problem)
{
  // The walk goes first, so CharLS only runs on a frame whose header matched shape, and a refusal
  // by the walk keeps its own message.
  return walkHeader(stream, size, shape, problem) && charlsDecodes(stream, size, problem);
}
