/*!
  \class SoVRVolFileReader SoVRVolFileReader.h DarezoZid/readers/SoVRVolFileReader.h
  \brief Reads a volume from a VOL file.

  A VOL file is a big-endian header followed by raw voxels:

  \code
  offset  field           type
       0  magic_number    uint32, not checked
       4  header_length   uint32, bytes before the first voxel
       8  width           uint32, 1 to 32766
      12  height          uint32, 1 to 32766
      16  images          uint32, 1 to 32766
      20  bits_per_voxel  uint32, 8 or 16
      24  index_bits      uint32, bits_per_voxel - 8
      28  scaleX, scaleY, scaleZ  float, relative extents, not negative
      40  rotX, rotY, rotZ        float, not used
  \endcode

  The voxels start at header_length, x fastest, then y, then z. 16-bit
  voxels are taken as stored, in host byte order; only the header is
  big-endian. A header_length below 52 supplies only the fields that
  lie before it: the dimensions then default to 0 (and are rejected),
  bits_per_voxel to 8, index_bits and the floats to 0. Scales below
  0.0001, above 1000000 or not finite are read as 1.

  setUserData() checks the whole header before it allocates anything
  and reads the voxel bytes straight into the reader's buffer. A file
  that breaks a limit is reported once, naming the file and the limit,
  and leaves the reader invalid with no buffer.
*/

#include <DarezoZid/readers/SoVRVolFileReader.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <unistd.h>

#include <Inventor/C/tidbits.h>
#include <Inventor/SbString.h>
#include <Inventor/errors/SoDebugError.h>

#include "DarezoZid/readers/PyxVolumeFileFormat.h"

#include "DarezoZid/misc/PyxMemoryBudget.h"
#include "DarezoZid/misc/PyxUtil.h"
#include "DarezoZid/readers/PyxOpenFile.h"
#include "DarezoZid/readers/PyxReaderUtil.h"
#include "DarezoZid/readers/PyxVolFileLayout.h"

namespace {

const char * const SOURCE = "SoVRVolFileReader::setUserData";
const int FIXED_HEADER_SIZE = 52;
const uint32_t MAX_DIMENSION = 32766;

// The header fields, in file order and in host byte order.
struct VolHeader {
  uint32_t magic_number;
  uint32_t header_length;
  uint32_t width;
  uint32_t height;
  uint32_t images;
  uint32_t bits_per_voxel;
  uint32_t index_bits;
  float scaleX, scaleY, scaleZ;
  float rotX, rotY, rotZ;
};

uint32_t
bigEndianUInt32(const uint8_t * bytes)
{
  uint32_t value;
  memcpy(&value, bytes, sizeof(value));
  return coin_ntoh_uint32(value);
}

float
bigEndianFloat(const uint8_t * bytes)
{
  return coin_ntoh_float_bytes(reinterpret_cast<const char *>(bytes));
}

// A scale outside (0.0001, 1000000) or not finite means "no scale".
float
normalisedScale(float scale)
{
  if (!std::isfinite(scale)) return 1.0f;
  if (scale < 0.0001f) return 1.0f;
  if (scale > 1000000.0f) return 1.0f;
  return scale;
}

// Reads exactly size bytes at offset. Posts the error itself, telling
// a short file from a read error.
bool
readAt(int fd, const char * filename, uint8_t * buffer, uint64_t size,
       uint64_t offset)
{
  uint64_t done = 0;
  while (done < size) {
    const uint64_t chunk = std::min<uint64_t>(size - done, uint64_t(1) << 30);
    const ssize_t got = pread(fd, buffer + done, size_t(chunk), off_t(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      SoDebugError::post(SOURCE, "couldn't read '%s': %s", filename, strerror(errno));
      return false;
    }
    if (got == 0) {
      SoDebugError::post(SOURCE, "'%s': unexpected end of file after %llu of "
                         "%llu bytes", filename,
                         (unsigned long long)(offset + done),
                         (unsigned long long)(offset + size));
      return false;
    }
    done += uint64_t(got);
  }
  return true;
}

} // namespace

class SoVRVolFileReaderP {
public:
  SoVRVolFileReaderP(SoVRVolFileReader * master)
    : buffer(NULL), valid(FALSE), master(master)
  {
    memset(&this->header, 0, sizeof(this->header));
  }

  void release(void);
  bool readFile(const char * filename);
  void debugDumpHeader(void) const;
  void dumpRawVoxels(uint64_t size) const;
  SbVec3s dimensions(void) const;

  VolHeader header;
  uint8_t * buffer;
  SbBool valid;
  SoVRVolFileReader * master;
};

#define PRIVATE(obj) ((obj)->pimpl)
#define PUBLIC(obj) ((obj)->master)

void
SoVRVolFileReaderP::release(void)
{
  delete[] this->buffer;
  this->buffer = NULL;
  PUBLIC(this)->m_data = NULL;
  this->valid = FALSE;
}

SbVec3s
SoVRVolFileReaderP::dimensions(void) const
{
  return SbVec3s(short(this->header.width), short(this->header.height),
                 short(this->header.images));
}

namespace {

// Decodes the fixed header from bytes (FIXED_HEADER_SIZE of them);
// fields the header does not reach keep their defaults. Returns why the
// header cannot describe voxels in a file of filesize bytes, or an
// empty text when it can. Posts nothing: the format's probe asks too.
SbString
decodeHeader(const uint8_t * bytes, int64_t filesize, VolHeader & h)
{
  SbString problem;
  h.magic_number = bigEndianUInt32(bytes + 0);
  h.header_length = bigEndianUInt32(bytes + 4);
  if (h.header_length < 8) {
    return problem.sprintf("header_length %u is below 8", h.header_length);
  }

  uint8_t fields[FIXED_HEADER_SIZE];
  memset(fields, 0, sizeof(fields));
  const uint32_t defaultbits = coin_hton_uint32(8);
  memcpy(fields + 20, &defaultbits, sizeof(defaultbits));
  const uint32_t present = std::min<uint32_t>(FIXED_HEADER_SIZE, h.header_length);
  memcpy(fields + 8, bytes + 8, present - 8);

  if (int64_t(h.header_length) >= filesize) {
    return problem.sprintf("header_length %u is not less than the file size %lld",
                           h.header_length, (long long)filesize);
  }

  h.width = bigEndianUInt32(fields + 8);
  h.height = bigEndianUInt32(fields + 12);
  h.images = bigEndianUInt32(fields + 16);
  h.bits_per_voxel = bigEndianUInt32(fields + 20);
  h.index_bits = bigEndianUInt32(fields + 24);
  h.scaleX = bigEndianFloat(fields + 28);
  h.scaleY = bigEndianFloat(fields + 32);
  h.scaleZ = bigEndianFloat(fields + 36);
  h.rotX = bigEndianFloat(fields + 40);
  h.rotY = bigEndianFloat(fields + 44);
  h.rotZ = bigEndianFloat(fields + 48);
  return problem;
}

// The limit a decoded header breaks, or an empty text.
SbString
limitProblem(const VolHeader & h, int64_t filesize)
{
  SbString problem;
  const struct { const char * name; uint32_t value; } dims[3] = {
    { "width", h.width }, { "height", h.height }, { "images", h.images }
  };
  for (int i = 0; i < 3; i++) {
    if (dims[i].value == 0 || dims[i].value > MAX_DIMENSION) {
      return problem.sprintf("%s %u is out of range (1 to %u)", dims[i].name,
                             dims[i].value, MAX_DIMENSION);
    }
  }
  if (h.bits_per_voxel != 8 && h.bits_per_voxel != 16) {
    return problem.sprintf("bits_per_voxel %u is not supported (8 or 16)",
                           h.bits_per_voxel);
  }
  if (h.index_bits != h.bits_per_voxel - 8) {
    return problem.sprintf("index_bits %u does not match bits_per_voxel %u "
                           "(must be %u)", h.index_bits, h.bits_per_voxel,
                           h.bits_per_voxel - 8);
  }
  const struct { const char * name; float value; } scales[3] = {
    { "scaleX", h.scaleX }, { "scaleY", h.scaleY }, { "scaleZ", h.scaleZ }
  };
  for (int i = 0; i < 3; i++) {
    if (scales[i].value < 0.0f) {
      return problem.sprintf("%s %g is negative", scales[i].name, scales[i].value);
    }
  }
  // At most 32766^3 * 2 bytes: no overflow in 64 bits.
  const uint64_t needed = uint64_t(h.width) * uint64_t(h.height) *
    uint64_t(h.images) * uint64_t(h.bits_per_voxel / 8);
  const uint64_t available = uint64_t(filesize) - uint64_t(h.header_length);
  if (available < needed) {
    return problem.sprintf("%ux%ux%u voxels of %u bits need %llu bytes, the "
                           "file holds %llu after its header", h.width, h.height,
                           h.images, h.bits_per_voxel, (unsigned long long)needed,
                           (unsigned long long)available);
  }
  return problem;
}

} // namespace

void
SoVRVolFileReaderP::debugDumpHeader(void) const
{
  const VolHeader & h = this->header;
  SoDebugError::postInfo("SoVRVolFileReaderP::debugDumpHeader",
                         "magic_number==0x%08x, header_length==%d "
                         "(sizeof(struct vol_header)==%d), width==%d, "
                         "height==%d, images==%d, bits_per_voxel==%d, "
                         "index_bits==%d, scaleX==%f, scaleY==%f, "
                         "scaleZ==%f, rotX==%f, rotY==%f, rotZ==%f",
                         h.magic_number, h.header_length, FIXED_HEADER_SIZE,
                         h.width, h.height, h.images, h.bits_per_voxel,
                         h.index_bits, h.scaleX, h.scaleY, h.scaleZ,
                         h.rotX, h.rotY, h.rotZ);
}

void
SoVRVolFileReaderP::dumpRawVoxels(uint64_t size) const
{
  const char * dumpname = PyxUtil::debugDumpRawFile();
  if (!dumpname) return;
  FILE * out = fopen(dumpname, "wb");
  if (!out) {
    SoDebugError::postWarning(SOURCE, "couldn't open '%s' to dump the voxels: %s",
                              dumpname, strerror(errno));
    return;
  }
  const size_t written = fwrite(this->buffer, 1, size_t(size), out);
  if (fclose(out) != 0 || written != size) {
    SoDebugError::postWarning(SOURCE, "couldn't write the voxels to '%s'",
                              dumpname);
  }
}

bool
SoVRVolFileReaderP::readFile(const char * filename)
{
  if (!PyxReaderUtil::checkRegularFile(SOURCE, filename)) return false;
  const int64_t filesize = PUBLIC(this)->fileSize();
  if (filesize < 0) return false;
  if (filesize <= FIXED_HEADER_SIZE) {
    SoDebugError::post(SOURCE, "'%s': file size %lld is not larger than the "
                       "%d-byte header", filename, (long long)filesize,
                       FIXED_HEADER_SIZE);
    return false;
  }

  // Should the file be swapped for a FIFO after the check, the file
  // opened is judged again, without waiting for a writer.
  const PyxOpenFile opened(filename);
  if (opened.kind()) {
    SoDebugError::post(SOURCE, "'%s' is %s, not a regular file; it is not read", filename,
                       opened.kind());
    return false;
  }
  if (!opened.isOpen()) {
    SoDebugError::post(SOURCE, "couldn't open '%s': %s", filename, strerror(opened.error()));
    return false;
  }
  uint8_t headerbytes[FIXED_HEADER_SIZE];
  if (!readAt(opened.descriptor(), filename, headerbytes, FIXED_HEADER_SIZE, 0)) return false;
  SbString problem = decodeHeader(headerbytes, filesize, this->header);
  if (problem.getLength() == 0) {
    if (PyxUtil::debugOutputEnabled()) this->debugDumpHeader();
    problem = limitProblem(this->header, filesize);
  }
  if (problem.getLength() > 0) {
    SoDebugError::post(SOURCE, "'%s': %s", filename, problem.getString());
    return false;
  }

  const uint64_t voxelbytes = uint64_t(filesize) - this->header.header_length;
  SbString refusal;
  if (!PyxMemoryBudget::fits(voxelbytes, refusal)) {
    SoDebugError::post(SOURCE, "'%s': reading the voxels %s", filename, refusal.getString());
    return false;
  }
  this->buffer = new (std::nothrow) uint8_t[voxelbytes];
  if (!this->buffer) {
    SoDebugError::post(SOURCE, "'%s': couldn't allocate %llu bytes for the voxels",
                       filename, (unsigned long long)voxelbytes);
    return false;
  }
  if (!readAt(opened.descriptor(), filename, this->buffer, voxelbytes,
              this->header.header_length)) {
    return false;
  }
  if (PyxUtil::debugOutputEnabled()) {
    SoDebugError::postInfo(SOURCE, "read %lld bytes (%.2f MB)", (long long)filesize,
                           double(filesize) / 1024.0 / 1024.0);
  }

  this->header.scaleX = normalisedScale(this->header.scaleX);
  this->header.scaleY = normalisedScale(this->header.scaleY);
  this->header.scaleZ = normalisedScale(this->header.scaleZ);
  this->dumpRawVoxels(voxelbytes);
  return true;
}

SbString
PyxVolFileLayout::read(const char * filename, PyxVolFileLayout & layout)
{
  SbString problem;
  const PyxOpenFile opened(filename);
  if (opened.kind()) return problem.sprintf("'%s' is %s, not a regular file", filename, opened.kind());
  if (!opened.isOpen()) {
    return problem.sprintf("couldn't open '%s': %s", filename, strerror(opened.error()));
  }
  const int64_t filesize = int64_t(opened.size());
  uint8_t bytes[FIXED_HEADER_SIZE];
  if (filesize <= FIXED_HEADER_SIZE ||
      pread(opened.descriptor(), bytes, sizeof(bytes), 0) != ssize_t(sizeof(bytes))) {
    return problem.sprintf("'%s': file size %lld is not larger than the %d-byte header",
                           filename, (long long)filesize, FIXED_HEADER_SIZE);
  }
  VolHeader h;
  problem = decodeHeader(bytes, filesize, h);
  if (problem.getLength() == 0) problem = limitProblem(h, filesize);
  if (problem.getLength() > 0) return SbString("'") + filename + "': " + problem;
  layout.dimensions.setValue(short(h.width), short(h.height), short(h.images));
  layout.bits = int(h.bits_per_voxel);
  layout.box = PyxReaderUtil::centredBox(layout.dimensions,
                                         SbVec3f(normalisedScale(h.scaleX),
                                                 normalisedScale(h.scaleY),
                                                 normalisedScale(h.scaleZ)));
  layout.voxeloffset = h.header_length;
  return problem;
}

SoVRVolFileReader::SoVRVolFileReader(void)
{
  PRIVATE(this) = new SoVRVolFileReaderP(this);
}

SoVRVolFileReader::~SoVRVolFileReader()
{
  PRIVATE(this)->release();
  delete PRIVATE(this);
}

/*!
  Reads the VOL file whose path \a data points to (a C string). The
  previous buffer is released first; the reader is valid afterwards
  only when the file keeps every limit of the format.
*/
void
SoVRVolFileReader::setUserData(void * data)
{
  PRIVATE(this)->release();
  const char * filename = static_cast<const char *>(data);
  if (!filename) filename = "";
  this->setFilename(filename);

  if (!PRIVATE(this)->readFile(filename)) {
    PRIVATE(this)->release();
    return;
  }
  this->m_data = PRIVATE(this)->buffer;
  PRIVATE(this)->valid = TRUE;
}

/*!
  Dimensions, data type and box of the volume read. The box is
  centred on the origin, the longest axis spanning -1 to 1 times its
  scale. An invalid reader reports nothing to draw: dimensions
  (0, 0, 0) and an empty box.
*/
void
SoVRVolFileReader::getDataChar(SbBox3f & size, SoVolumeData::DataType & type,
                               SbVec3s & dimensions)
{
  assert(PRIVATE(this)->valid);
  if (!PRIVATE(this)->valid) {
    size.makeEmpty();
    type = SoVolumeData::UNSIGNED_8BIT;
    dimensions.setValue(0, 0, 0);
    return;
  }
  const VolHeader & h = PRIVATE(this)->header;
  switch (h.bits_per_voxel) {
  case 8: type = SoVolumeData::UNSIGNED_8BIT; break;
  case 16: type = SoVolumeData::UNSIGNED_16BIT; break;
  default: assert(FALSE && "unhandled voxel-size"); break;
  }
  dimensions = PRIVATE(this)->dimensions();
  size = PyxReaderUtil::centredBox(dimensions,
                                   SbVec3f(h.scaleX, h.scaleY, h.scaleZ));
}

/*!
  Copies the sub-page \a subslice of Z layer \a slicenumber, with its
  one-voxel border, into \a data, which must be large enough.
*/
void
SoVRVolFileReader::getSubSlice(const SbBox2s & subslice, int slicenumber,
                               void * data)
{
  assert(PRIVATE(this)->valid);
  if (!PRIVATE(this)->valid) return;
  PyxReaderUtil::copySubSlice(this->m_data, PRIVATE(this)->dimensions(),
                              PRIVATE(this)->header.bits_per_voxel / 8,
                              subslice, slicenumber, data);
}

SbBool
SoVRVolFileReader::isValid(void) const
{
  return PRIVATE(this)->valid;
}

#undef PRIVATE
#undef PUBLIC

// --- the format's row ------------------------------------------------------

namespace {

const char * const VOL_SUFFIXES[] = { ".vol", NULL };

// VOL has no magic: a header whose fields describe voxels that the file
// holds is taken as one.
bool
probeVol(const PyxFileStart & start)
{
  if (start.size < FIXED_HEADER_SIZE || start.filesize <= uint64_t(FIXED_HEADER_SIZE)) {
    return false;
  }
  VolHeader header;
  memset(&header, 0, sizeof(header));
  const int64_t filesize = int64_t(start.filesize);
  return decodeHeader(start.bytes, filesize, header).getLength() == 0 &&
    limitProblem(header, filesize).getLength() == 0;
}

} // namespace

extern const PyxVolumeFormat PyxVolFormat = {
  "VOL", "vol", VOL_SUFFIXES, NULL, probeVol,
  PyxVolumeFileFormat::create<SoVRVolFileReader>
};
