#include "DarezoZid/readers/dicom/PyxDicomLengths.h"
#include "DarezoZid/readers/dicom/PyxCompressedFrames.h"
#include "DarezoZid/readers/PyxOpenFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include <unistd.h>
#include <zlib.h>

const char * const PyxDicomLengths::WRITTEN_FOR_GDCM = "3.0.21";

namespace {

const uint32_t UNDEFINED_LENGTH = 0xffffffffu;
const char * const DEFLATED = "1.2.840.10008.1.2.1.99";
// GDCM inflates a deflated data set whole before it reads it.
const size_t MAX_INFLATED = size_t(1) << 30;
const int MAX_NESTING = 32;

class Walker {
public:
  Walker(const std::vector<unsigned char> & bytes) : bytes(bytes) {}

  // How the elements of a data set are written: a sequence of UN of
  // undefined length holds implicit VR little endian whatever the file.
  struct Encoding {
    bool explicitvr;
    bool bigendian;
  };
  bool metaGroup(size_t & at, const Encoding & encoding);
  // The data set from at to the end of the bytes and the image it holds.
  bool walk(size_t at, std::string & problem);
  bool dataSet(size_t & at, size_t end, int depth, bool initem, const Encoding & encoding);

  // The top-level Image Pixel attributes of one unsigned short each,
  // by element number in group 0028.
  bool pixelModule(void);
  // GDCM reads one Grid Frame Offset Vector value per frame while it
  // reads the image, and stops the process when there are fewer.
  bool frameOffsets(void);
  // The RLE header of each frame: GDCM follows its segment offsets
  // unchecked.
  bool rleHeaders(void);
  // The header of each JPEG, JPEG-LS or JPEG 2000 frame, against the
  // Image Pixel values.
  bool compressedFrames(void);
  // The top-level attributes GDCM's image reader decodes as a fixed
  // type (spacing, position, rescale, frames...).
  bool imageAttributes(void);

  bool explicitvr = true;
  bool bigendian = false;
  std::string sopclass;
  std::map<uint16_t, unsigned> pixelattributes;
  unsigned long frames = 1;
  bool hasframeoffsets = false;
  unsigned long frameoffsets = 0;
  uint64_t pixelbytes = 0;
  // Each top-level element by tag (group << 16 | element): its VR
  // (empty in implicit VR) and where its value is.
  struct Element {
    std::string vr;
    size_t at = 0;
    uint32_t length = 0;
  };
  std::map<uint32_t, Element> toplevel;
  // The items of encapsulated Pixel Data (the offset table first).
  typedef PyxCompressedFrames::Fragment Fragment;
  std::vector<Fragment> pixelfragments;
  bool rle = false;
  std::string transfersyntax;
  std::string problem;

private:
  uint16_t u16(size_t at, bool big) const
  {
    return big ? uint16_t((bytes[at] << 8) | bytes[at + 1])
               : uint16_t(bytes[at] | (bytes[at + 1] << 8));
  }
  uint32_t u32(size_t at, bool big) const
  {
    return big ? (uint32_t(u16(at, true)) << 16) | u16(at + 2, true)
               : uint32_t(u16(at, false)) | (uint32_t(u16(at + 2, false)) << 16);
  }
  // The value of a top-level element as text, without its padding.
  std::string text(uint32_t tag) const
  {
    const Element & found = this->toplevel.at(tag);
    std::string value(reinterpret_cast<const char *>(&this->bytes[found.at]), found.length);
    while (!value.empty() && (value.back() == '\0' || value.back() == ' ')) value.pop_back();
    size_t start = value.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : value.substr(start);
  }
  // GDCM and this walk read text values up to different ends when a
  // NUL is inside one (not the padding at its end): such a value is
  // malformed.
  bool innerNul(const Element & element) const
  {
    const char * value = reinterpret_cast<const char *>(&this->bytes[element.at]);
    size_t length = element.length;
    while (length > 0 && (value[length - 1] == '\0' || value[length - 1] == ' ')) length--;
    return memchr(value, '\0', length) != nullptr;
  }
  bool fail(const char * what, uint16_t group, uint16_t element)
  {
    char text[160];
    snprintf(text, sizeof(text), "%s at element (%04x,%04x)", what, group, element);
    this->problem = text;
    return false;
  }
  bool header(size_t at, size_t end, bool explicitvr, bool big, uint16_t & group,
              uint16_t & element, uint32_t & length, size_t & size, bool & sequence);
  bool items(size_t & at, size_t end, int depth, bool fragments, bool delimited,
             const Encoding & encoding);

  const std::vector<unsigned char> & bytes;
};

bool
knownVR(const unsigned char * vr)
{
  static const char * const KNOWN[] = {
    "AE", "AS", "AT", "CS", "DA", "DS", "DT", "FL", "FD", "IS", "LO", "LT", "OB", "OD",
    "OF", "OL", "OV", "OW", "PN", "SH", "SL", "SQ", "SS", "ST", "SV", "TM", "UC", "UI",
    "UL", "UN", "UR", "US", "UT", "UV"
  };
  for (const char * name : KNOWN) {
    if (vr[0] == name[0] && vr[1] == name[1]) return true;
  }
  return false;
}

bool
longLengthVR(const unsigned char * vr)
{
  static const char * const LONG[] = { "OB", "OD", "OF", "OL", "OV", "OW", "SQ",
                                       "UC", "UN", "UR", "UT", "SV", "UV" };
  for (const char * name : LONG) {
    if (vr[0] == name[0] && vr[1] == name[1]) return true;
  }
  return false;
}

bool
Walker::header(size_t at, size_t end, bool explicitvr, bool big, uint16_t & group,
               uint16_t & element, uint32_t & length, size_t & size, bool & sequence)
{
  if (end - at < 8) return this->fail("an element header cut short", 0, 0);
  group = u16(at, big);
  element = u16(at + 2, big);
  sequence = false;
  // Items and delimiters have no VR in any encoding.
  if (group == 0xfffe || !explicitvr) {
    length = u32(at + 4, big);
    size = 8;
    return true;
  }
  const unsigned char * vr = &this->bytes[at + 4];
  if (!knownVR(vr)) return this->fail("an unknown value representation", group, element);
  sequence = vr[0] == 'S' && vr[1] == 'Q';
  if (!longLengthVR(vr)) {
    length = u16(at + 6, big);
    size = 8;
    return true;
  }
  if (end - at < 12) return this->fail("an element header cut short", group, element);
  length = u32(at + 8, big);
  size = 12;
  return true;
}

// The items of a sequence (data sets) or of encapsulated pixel data
// (fragments, not walked), up to the sequence delimiter, or to end for
// a sequence of defined length.
bool
Walker::items(size_t & at, size_t end, int depth, bool fragments, bool delimited,
              const Encoding & encoding)
{
  while (at < end) {
    uint16_t group, element;
    uint32_t length;
    size_t size;
    bool sequence;
    if (!this->header(at, end, false, encoding.bigendian, group, element, length, size,
                      sequence)) {
      return false;
    }
    at += size;
    // GDCM reads the length of a delimiter, which must be 0, as one of
    // a fragment's.
    if (group == 0xfffe && (element == 0xe0dd || element == 0xe00d) && length != 0) {
      return this->fail("a delimiter with a length", group, element);
    }
    if (group == 0xfffe && element == 0xe0dd) return true;
    if (group != 0xfffe || element != 0xe000) {
      return this->fail("an element where an item belongs", group, element);
    }
    if (length == UNDEFINED_LENGTH) {
      if (fragments) return this->fail("a fragment of undefined length", group, element);
      if (!this->dataSet(at, end, depth + 1, true, encoding)) return false;
      continue;
    }
    if (length > end - at) return this->fail("an item longer than the file", group, element);
    if (fragments && depth == 0) this->pixelfragments.push_back({ at, length });
    if (!fragments) {
      size_t inside = at;
      if (!this->dataSet(inside, at + length, depth + 1, false, encoding)) return false;
    }
    at += length;
  }
  if (!delimited) return true;
  return this->fail("a sequence without its end", 0, 0);
}

bool
Walker::dataSet(size_t & at, size_t end, int depth, bool initem, const Encoding & encoding)
{
  if (depth > MAX_NESTING) return this->fail("sequences nested too deep", 0, 0);
  while (at < end) {
    uint16_t group, element;
    uint32_t length;
    size_t size;
    bool sequence;
    if (!this->header(at, end, encoding.explicitvr, encoding.bigendian, group, element, length,
                      size, sequence)) {
      return false;
    }
    if (depth == 0) {
      // GDCM keeps the first of two elements of one tag, and this walk
      // would judge by the second.
      const uint32_t tag = (uint32_t(group) << 16) | element;
      if (this->toplevel.count(tag)) return this->fail("a repeated tag", group, element);
      Element & found = this->toplevel[tag];
      if (encoding.explicitvr && group != 0xfffe) {
        found.vr.assign(reinterpret_cast<const char *>(&this->bytes[at + 4]), 2);
      }
      found.at = at + size;
      found.length = length == UNDEFINED_LENGTH ? 0 : length;
    }
    at += size;
    if (group == 0xfffe) {
      if (element == 0xe00d && length != 0) {
        return this->fail("a delimiter with a length", group, element);
      }
      if (element == 0xe00d && initem) return true;
      return this->fail("an item tag outside a sequence", group, element);
    }
    if (length == UNDEFINED_LENGTH) {
      // GDCM asserts on an undefined length of any other VR.
      Encoding inside = encoding;
      if (encoding.explicitvr && size == 12) {
        const unsigned char * vr = &this->bytes[at - size + 4];
        const bool unknown = vr[0] == 'U' && vr[1] == 'N';
        const bool allowed = (vr[0] == 'S' && vr[1] == 'Q') || unknown ||
          (vr[0] == 'O' && (vr[1] == 'B' || vr[1] == 'W'));
        if (!allowed) return this->fail("an undefined length of the wrong VR", group, element);
        if (unknown) inside = Encoding{ false, false };
      }
      const bool pixels = group == 0x7fe0 && element == 0x0010;
      if (!this->items(at, end, depth, pixels, true, inside)) return false;
      continue;
    }
    if (length > end - at) {
      char text[96];
      snprintf(text, sizeof(text), "%u bytes claimed, %llu left", length,
               (unsigned long long)(end - at));
      return this->fail(text, group, element);
    }
    // Without VRs a sequence of defined length shows by its first item,
    // which GDCM reads as one (native pixels may start with any bytes).
    const bool firstitem = !encoding.explicitvr && length >= 8 &&
      !(group == 0x7fe0 && element == 0x0010) &&
      u16(at, encoding.bigendian) == 0xfffe && u16(at + 2, encoding.bigendian) == 0xe000;
    if (sequence || firstitem) {
      size_t inside = at;
      if (!this->items(inside, at + length, depth, false, false, encoding)) return false;
    }
    if (depth == 0 && group == 0x0028 && length == 2) {
      this->pixelattributes[element] = u16(at, this->bigendian);
    }
    if (depth == 0 && group == 0x0028 && element == 0x0008) {
      const std::string text(reinterpret_cast<const char *>(this->bytes.data() + at), length);
      this->frames = std::max(1ul, strtoul(text.c_str(), NULL, 10));
    }
    if (depth == 0 && group == 0x7fe0 && element == 0x0010) this->pixelbytes = length;
    if (depth == 0 && group == 0x3004 && element == 0x000c) {
      this->hasframeoffsets = true;
      this->frameoffsets = length == 0 ? 0 :
        1 + std::count(this->bytes.data() + at, this->bytes.data() + at + length, '\\');
    }
    at += length;
  }
  if (initem) return this->fail("an item without its end", 0, 0);
  return true;
}

// GDCM stops the process on some impossible Image Pixel values (more
// than 4 samples per pixel, ...): those a volume reader refuses anyway
// are refused here, with the reader's own words.
bool
Walker::pixelModule(void)
{
  const auto value = [this](uint16_t element, unsigned fallback) {
    auto it = this->pixelattributes.find(element);
    return it == this->pixelattributes.end() ? fallback : it->second;
  };
  char text[128];
  const unsigned samples = value(0x0002, 1);
  const unsigned allocated = value(0x0100, 16);
  const unsigned stored = value(0x0101, allocated);
  const unsigned highbit = value(0x0102, stored - 1);
  const unsigned representation = value(0x0103, 0);
  if (samples != 1) {
    snprintf(text, sizeof(text), "%u samples per pixel (colour); a volume has one", samples);
  }
  else if (allocated != 8 && allocated != 16 && allocated != 32 && allocated != 64) {
    snprintf(text, sizeof(text), "Bits Allocated %u is not supported (8, 16, 32 or 64)",
             allocated);
  }
  else if (stored == 0 || stored > allocated || highbit >= allocated) {
    snprintf(text, sizeof(text), "Bits Stored %u (High Bit %u) does not fit Bits "
             "Allocated %u", stored, highbit, allocated);
  }
  else if (allocated > 16 && stored != allocated) {
    // GDCM clears the bits above Bits Stored of 8 and 16 bits only; it
    // asserts on wider values.
    snprintf(text, sizeof(text), "Bits Stored %u of Bits Allocated %u is not supported "
             "(all %u bits must be stored)", stored, allocated, allocated);
  }
  else if (representation > 1) {
    snprintf(text, sizeof(text), "Pixel Representation %u (0 or 1)", representation);
  }
  else {
    return true;
  }
  this->problem = text;
  return false;
}

bool
Walker::frameOffsets(void)
{
  if (!this->hasframeoffsets || this->frameoffsets >= this->frames) return true;
  // Frames the Pixel Data cannot hold are refused later, by their size.
  const auto value = [this](uint16_t element) {
    auto it = this->pixelattributes.find(element);
    return it == this->pixelattributes.end() ? 0u : it->second;
  };
  const uint64_t framebytes = uint64_t(value(0x0010)) * value(0x0011) * (value(0x0100) / 8);
  if (framebytes == 0 || this->pixelbytes / framebytes < this->frames) return true;
  char text[128];
  snprintf(text, sizeof(text), "%lu frames but %lu Grid Frame Offset Vector values: the "
           "frames cannot be placed", this->frames, this->frameoffsets);
  this->problem = text;
  return false;
}

// GDCM asserts, and so stops the process, when an attribute it reads
// as a given VR has another in the file, and it reads Number of Frames
// of an RT dose with a Grid Frame Offset Vector without looking whether
// it is there.
bool
Walker::imageAttributes(void)
{
  struct Expected {
    uint16_t group, element;
    const char * vr;
    const char * name;
    // Whether the checks here read its text.
    bool readhere = false;
  };
  static const Expected EXPECTED[] = {
    { 0x0008, 0x0008, "CS", "Image Type" },
    { 0x0008, 0x0016, "UI", "SOP Class UID" },
    { 0x0008, 0x0060, "CS", "Modality" },
    { 0x0018, 0x0050, "DS", "Slice Thickness" },
    { 0x0018, 0x0088, "DS", "Spacing Between Slices" },
    { 0x0018, 0x1164, "DS", "Imager Pixel Spacing" },
    { 0x0018, 0x2010, "DS", "Nominal Scanned Pixel Spacing" },
    { 0x0018, 0x7022, "DS", "Detector Element Spacing" },
    { 0x0020, 0x000e, "UI", "Series Instance UID" },
    { 0x0020, 0x0032, "DS", "Image Position (Patient)" },
    { 0x0020, 0x0037, "DS", "Image Orientation (Patient)" },
    { 0x0028, 0x0002, "US", "Samples per Pixel" },
    { 0x0028, 0x0004, "CS", "Photometric Interpretation" },
    { 0x0028, 0x0006, "US", "Planar Configuration" },
    { 0x0028, 0x0008, "IS", "Number of Frames", true },
    { 0x0028, 0x0009, "AT", "Frame Increment Pointer" },
    { 0x0028, 0x0010, "US", "Rows" },
    { 0x0028, 0x0011, "US", "Columns" },
    { 0x0028, 0x0030, "DS", "Pixel Spacing" },
    { 0x0028, 0x0034, "IS", "Pixel Aspect Ratio" },
    { 0x0028, 0x0100, "US", "Bits Allocated" },
    { 0x0028, 0x0101, "US", "Bits Stored" },
    { 0x0028, 0x0102, "US", "High Bit" },
    { 0x0028, 0x0103, "US", "Pixel Representation" },
    { 0x0028, 0x1050, "DS", "Window Center" },
    { 0x0028, 0x1051, "DS", "Window Width" },
    { 0x0028, 0x1052, "DS", "Rescale Intercept" },
    { 0x0028, 0x1053, "DS", "Rescale Slope" },
    { 0x0028, 0x1054, "LO", "Rescale Type" },
    { 0x3004, 0x000c, "DS", "Grid Frame Offset Vector", true },
    { 0x3004, 0x000e, "DS", "Dose Grid Scaling" },
  };
  const auto tag = [](uint16_t group, uint16_t element) {
    return (uint32_t(group) << 16) | element;
  };
  char text[160];
  for (const Expected & expected : EXPECTED) {
    auto it = this->toplevel.find(tag(expected.group, expected.element));
    if (it != this->toplevel.end() && expected.readhere && innerNul(it->second)) {
      snprintf(text, sizeof(text), "%s (%04x,%04x) holds a NUL byte inside its value",
               expected.name, expected.group, expected.element);
      this->problem = text;
      return false;
    }
    const std::string & vr = it == this->toplevel.end() ? std::string() : it->second.vr;
    if (vr.empty() || vr == expected.vr || vr == "UN") continue;
    snprintf(text, sizeof(text), "%s (%04x,%04x) has the value representation %s, "
             "not %s", expected.name, expected.group, expected.element, vr.c_str(),
             expected.vr);
    this->problem = text;
    return false;
  }
  // GDCM takes a value of the Grid Frame Offset Vector for each frame.
  if (this->toplevel.count(tag(0x3004, 0x000c))) {
    if (!this->toplevel.count(tag(0x0028, 0x0008))) {
      this->problem = "a Grid Frame Offset Vector (3004,000c) without Number of Frames "
        "(0028,0008)";
      return false;
    }
    const long framecount = strtol(this->text(tag(0x0028, 0x0008)).c_str(), nullptr, 10);
    const std::string offsets = this->text(tag(0x3004, 0x000c));
    long count = 0;
    for (size_t start = 0; start <= offsets.size() && !offsets.empty(); count++) {
      size_t stop = std::min(offsets.find('\\', start), offsets.size());
      const std::string value = offsets.substr(start, stop - start);
      char * rest = nullptr;
      strtod(value.c_str(), &rest);
      if (value.empty() || rest == value.c_str() ||
          value.find_first_not_of(' ', size_t(rest - value.c_str())) != std::string::npos) {
        snprintf(text, sizeof(text), "Grid Frame Offset Vector (3004,000c) value %ld "
                 "is not a number", count + 1);
        this->problem = text;
        return false;
      }
      start = stop + 1;
    }
    // The spacing of the frames comes from the first two.
    if (count < (framecount > 1 ? 2 : 1)) {
      snprintf(text, sizeof(text), "%ld frames but %ld Grid Frame Offset Vector values: "
               "the frames cannot be placed", framecount, count);
      this->problem = text;
      return false;
    }
  }
  // GDCM asserts unless a Recognition Code that holds bytes is, byte for
  // byte with its padding, one of the few it knows.
  if (this->toplevel.count(tag(0x0008, 0x0010))) {
    const Element & found = this->toplevel.at(tag(0x0008, 0x0010));
    const std::string code(reinterpret_cast<const char *>(&this->bytes[found.at]), found.length);
    static const char * const KNOWN_CODES[] = {
      "ACR-NEMA 1.0", "ACR-NEMA 2.0", "ACRNEMA_LIBIDO_1.0", "ACRNEMA_LIBIDO_1.1"
    };
    const bool known = std::find(std::begin(KNOWN_CODES), std::end(KNOWN_CODES), code) !=
      std::end(KNOWN_CODES);
    if (!code.empty() && !known) {
      snprintf(text, sizeof(text), "Recognition Code (0008,0010) '%.40s' (%u bytes) is not "
               "one of ACR-NEMA's", this->text(tag(0x0008, 0x0010)).c_str(),
               unsigned(found.length));
      this->problem = text;
      return false;
    }
  }
  return true;
}

bool
Walker::rleHeaders(void)
{
  if (!this->rle) return true;
  char text[128];
  for (size_t f = 1; f < this->pixelfragments.size(); f++) {
    const Fragment & fragment = this->pixelfragments[f];
    const uint32_t segments = fragment.length >= 64 ? u32(fragment.at, false) : 0;
    bool sound = segments >= 1 && segments <= 15 && u32(fragment.at + 4, false) == 64;
    for (uint32_t i = 1; sound && i < segments; i++) {
      const uint32_t previous = u32(fragment.at + 4 * i, false);
      const uint32_t offset = u32(fragment.at + 4 + 4 * i, false);
      sound = offset > previous && offset < fragment.length;
    }
    if (!sound) {
      snprintf(text, sizeof(text), "RLE frame %zu has a malformed header (%u segments)",
               f, segments);
      this->problem = text;
      return false;
    }
  }
  return true;
}

bool
Walker::compressedFrames(void)
{
  const auto value = [this](uint16_t element, unsigned fallback) {
    auto it = this->pixelattributes.find(element);
    return it == this->pixelattributes.end() ? fallback : it->second;
  };
  PyxFrameShape shape;
  shape.columns = value(0x0011, 0);
  shape.rows = value(0x0010, 0);
  shape.samples = value(0x0002, 1);
  shape.bitsallocated = value(0x0100, 16);
  shape.bitsstored = value(0x0101, shape.bitsallocated);
  return PyxCompressedFrames::check(PyxCompressedFrames::codecOf(this->transfersyntax),
                                    this->bytes.data(), this->pixelfragments, this->frames,
                                    shape, this->problem);
}

// The group 0002 elements at the start of the file (the file meta
// group), in encoding: their lengths, the transfer syntax and the SOP
// class they name.
bool
Walker::metaGroup(size_t & at, const Encoding & encoding)
{
  std::vector<uint16_t> seen;
  while (this->bytes.size() - at >= 8 && u16(at, encoding.bigendian) == 0x0002) {
    uint16_t group, element;
    uint32_t length;
    size_t size;
    bool sequence;
    if (!this->header(at, this->bytes.size(), encoding.explicitvr, encoding.bigendian, group,
                      element, length, size, sequence)) {
      return false;
    }
    if (std::find(seen.begin(), seen.end(), element) != seen.end()) {
      return this->fail("a repeated tag", group, element);
    }
    seen.push_back(element);
    at += size;
    if (length > this->bytes.size() - at) {
      return this->fail("a file meta element longer than the file", group, element);
    }
    std::string value(reinterpret_cast<const char *>(&this->bytes[at]), length);
    while (!value.empty() && (value.back() == '\0' || value.back() == ' ')) value.pop_back();
    // GDCM reads a UID up to its first NUL.
    const bool uid = element == 0x0002 || element == 0x0010;
    if (uid && value.find('\0') != std::string::npos) {
      return this->fail("a NUL byte inside a UID", group, element);
    }
    if (element == 0x0010) this->transfersyntax = value;
    if (element == 0x0002) this->sopclass = value;
    at += length;
  }
  return true;
}

bool
Walker::walk(size_t at, std::string & problem)
{
  if (!this->dataSet(at, this->bytes.size(), 0, false, { this->explicitvr, this->bigendian }) ||
      !this->pixelModule() || !this->frameOffsets() || !this->imageAttributes() ||
      !this->rleHeaders() || !this->compressedFrames()) {
    problem = this->problem;
    return false;
  }
  return true;
}

// Raw deflate, as the standard has it, or with a zlib header, as some
// writers do.
bool
inflateDataSet(const std::vector<unsigned char> & bytes, size_t at,
               std::vector<unsigned char> & inflated)
{
  for (int windowbits : { -MAX_WBITS, MAX_WBITS + 32 }) {
    z_stream stream;
    memset(&stream, 0, sizeof(stream));
    if (inflateInit2(&stream, windowbits) != Z_OK) return false;
    stream.next_in = const_cast<unsigned char *>(bytes.data() + at);
    stream.avail_in = uInt(std::min<size_t>(bytes.size() - at, UINT32_MAX));
    inflated.clear();
    int status = Z_OK;
    unsigned char chunk[65536];
    while (status == Z_OK && inflated.size() <= MAX_INFLATED) {
      stream.next_out = chunk;
      stream.avail_out = sizeof(chunk);
      status = inflate(&stream, Z_NO_FLUSH);
      inflated.insert(inflated.end(), chunk, chunk + (sizeof(chunk) - stream.avail_out));
      if (status == Z_BUF_ERROR && stream.avail_in == 0) break;
    }
    inflateEnd(&stream);
    if (status == Z_STREAM_END && inflated.size() <= MAX_INFLATED) return true;
  }
  return false;
}

// How a data set without a transfer syntax is written, as GDCM guesses
// it: the byte order from its first group, which must be 0008 (GDCM
// reads another the wrong way round, as it may), and the VRs from the
// letters after it.
bool
guessEncoding(const std::vector<unsigned char> & bytes, size_t at, bool preamble,
              bool & explicitvr, bool & bigendian, std::string & problem)
{
  if (preamble) {
    problem = "no transfer syntax (0002,0010) in a file meta group after the preamble";
    return false;
  }
  if (bytes.size() - at < 8) {
    problem = "the data set is cut short at its first element";
    return false;
  }
  const unsigned little = bytes[at] | (bytes[at + 1] << 8);
  if (little != 0x0008 && little != 0x0800) {
    char text[128];
    snprintf(text, sizeof(text), "the data set starts with group %04x, not 0008, and "
             "no transfer syntax says how it is written", little);
    problem = text;
    return false;
  }
  bigendian = little == 0x0800;
  explicitvr = bytes[at + 4] >= 'A' && bytes[at + 4] <= 'Z' && bytes[at + 5] >= 'A' &&
    bytes[at + 5] <= 'Z';
  return true;
}

} // namespace

bool
PyxDicomLengths::fitInFile(const char * file, std::string & problem, std::string & sopclass)
{
  std::vector<unsigned char> bytes;
  const PyxOpenFile in(file);
  if (!in.isOpen()) {
    problem = in.kind() ? std::string(in.kind()) + ", not a regular file" : "cannot be opened";
    return false;
  }
  unsigned char chunk[65536];
  ssize_t got;
  while ((got = read(in.descriptor(), chunk, sizeof(chunk))) > 0) {
    bytes.insert(bytes.end(), chunk, chunk + got);
  }

  Walker walker(bytes);
  const bool preamble = bytes.size() >= 132 && memcmp(&bytes[128], "DICM", 4) == 0;
  size_t at = preamble ? 132 : 0;
  // The file meta group is explicit VR little endian; without a
  // preamble, GDCM takes the VRs to be there when a VR follows the
  // first tag.
  const bool explicitmeta = preamble || (bytes.size() >= 6 && bytes[4] >= 'A' &&
    bytes[4] <= 'Z' && bytes[5] >= 'A' && bytes[5] <= 'Z');
  const size_t metastart = at;
  if (!walker.metaGroup(at, { explicitmeta, false })) {
    problem = walker.problem;
    return false;
  }
  sopclass = walker.sopclass;
  // GDCM asserts when the file ends where it looks for the next
  // element of the meta group.
  if ((preamble || at > metastart) && bytes.size() - at < 8) {
    problem = "the file is cut short after its meta group (no data set)";
    return false;
  }
  const std::string & syntax = walker.transfersyntax;
  if (syntax.empty() && !guessEncoding(bytes, at, preamble, walker.explicitvr,
                                       walker.bigendian, problem)) {
    return false;
  }
  if (!syntax.empty()) {
    walker.explicitvr = syntax != "1.2.840.10008.1.2";
    walker.bigendian = syntax == "1.2.840.10008.1.2.2";
  }
  walker.rle = syntax == "1.2.840.10008.1.2.5";
  if (syntax != DEFLATED) return walker.walk(at, problem);
  // A deflated data set is explicit VR little endian once inflated.
  std::vector<unsigned char> inflated;
  if (!inflateDataSet(bytes, at, inflated)) {
    problem = "its deflated data set does not inflate (or to more than 1 GiB)";
    return false;
  }
  Walker inside(inflated);
  inside.transfersyntax = syntax;
  return inside.walk(0, problem);
}
