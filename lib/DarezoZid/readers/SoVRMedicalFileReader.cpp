/*!
  \class SoVRMedicalFileReader SoVRMedicalFileReader.h DarezoZid/readers/SoVRMedicalFileReader.h
  \brief The common base of the NIfTI, NRRD and DICOM readers.

  A subclass decodes its format with the format's own library and hands
  the values, the spacing and the axis directions to this class, which
  keeps the voxels in the layout the data node needs (x fastest, the
  stored order of the file: voxels are never reordered) and tells what
  the file said about them.

  Values become unsigned 8- or 16-bit voxels by one linear rule:
  integer values the file does not rescale stay as they are (8-bit ones
  in 8 bits, wider ones in 16), shifted up by minus their minimum when
  some are negative or too large; everything else (floating point, a
  rescale slope other than 1, integer ranges wider than 65535) is
  mapped from its minimum to 0 and its maximum to 65535. Values that
  are not finite read as voxel 0, with a warning; a range too narrow
  for a 16-bit step (a few denormals wide) reads as its minimum, so the
  reported slope is always finite and non-zero.
  getValueMapping() gives the inverse: voxel v stands for the file value
  v * slope + intercept, so windows can be given in the file's units
  (Hounsfield units for CT).

  The volume box has the physical proportions of the volume: centred on
  the origin, the longest physical axis (dimension times spacing)
  spanning -1 to 1, the others in proportion.

  The orientation is reported, never applied to the voxels:
  getAxisDirection() tells where each stored axis points in the patient
  frame (+x right, +y anterior, +z superior), getOrientationCode() the
  patient direction nearest to each ("RAS", "LPI", ...), getOrigin()
  where the first voxel's centre lies, and getVoxelToPatient() the whole
  transform from voxel indices to patient coordinates in mm, which an
  application places the volume with (a transform node before the data
  node).

  A file that cannot be read gives one error naming the file and the
  cause, from the subclass's setUserData(), and leaves the reader
  invalid, with no buffer.
*/

#include <DarezoZid/readers/SoVRMedicalFileReader.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

#include <Inventor/errors/SoDebugError.h>

#include "DarezoZid/misc/PyxMemoryBudget.h"
#include "DarezoZid/readers/PyxReaderLock.h"
#include "DarezoZid/readers/PyxReaderUtil.h"
#include "DarezoZid/readers/PyxValueMapping.h"

namespace {

const int64_t MAX_DIMENSION = 32766;

const char *
fileValueTypeName(SoVRMedicalFileReader::FileValueType type)
{
  switch (type) {
  case SoVRMedicalFileReader::UINT8: return "uint8";
  case SoVRMedicalFileReader::INT8: return "int8";
  case SoVRMedicalFileReader::UINT16: return "uint16";
  case SoVRMedicalFileReader::INT16: return "int16";
  case SoVRMedicalFileReader::UINT32: return "uint32";
  case SoVRMedicalFileReader::INT32: return "int32";
  case SoVRMedicalFileReader::UINT64: return "uint64";
  case SoVRMedicalFileReader::INT64: return "int64";
  case SoVRMedicalFileReader::FLOAT32: return "float32";
  case SoVRMedicalFileReader::FLOAT64: return "float64";
  }
  return "unknown";
}

// The letter of the patient direction that a unit vector along world
// axis `world` with sign `sign` points to.
char
directionLetter(int world, float sign)
{
  static const char positive[] = { 'R', 'A', 'S' };
  static const char negative[] = { 'L', 'P', 'I' };
  return sign >= 0.0f ? positive[world] : negative[world];
}

// The assignment of stored axes to distinct world axes that follows the
// directions most closely (the largest sum of |cosines|).
void
nearestWorldAxes(const SbVec3f * directions, int world[3])
{
  static const int permutations[6][3] = {
    { 0, 1, 2 }, { 0, 2, 1 }, { 1, 0, 2 }, { 1, 2, 0 }, { 2, 0, 1 }, { 2, 1, 0 }
  };
  float best = -1.0f;
  for (const int * p : permutations) {
    float sum = 0.0f;
    for (int axis = 0; axis < 3; axis++) sum += std::fabs(directions[axis][p[axis]]);
    if (sum > best) {
      best = sum;
      std::copy(p, p + 3, world);
    }
  }
}

bool
usableSpacing(float spacing)
{
  return std::isfinite(spacing) && spacing > 0.0f;
}

} // namespace

class SoVRMedicalFileReaderP {
public:
  SoVRMedicalFileReaderP(SoVRMedicalFileReader * master)
    : buffer(NULL), valid(FALSE), dimensions(0, 0, 0),
      voxeltype(SoVolumeData::UNSIGNED_8BIT), spacing(1, 1, 1),
      origin(0, 0, 0), oriented(FALSE), slope(1.0), intercept(0.0), master(master)
  {
    this->resetDirections();
  }

  void release(void);
  void resetDirections(void);
  SbBool checkPathKind(const char * path) const;
  SbBool readLocked(const char * path);

  uint8_t * buffer;
  SbBool valid;
  SbVec3s dimensions;
  SoVolumeData::DataType voxeltype;
  SbString formatname;
  SbString valuetype;
  SbVec3f spacing;
  SbVec3f directions[3];
  SbVec3f origin;
  SbBool oriented;
  double slope;
  double intercept;
  SbBool haswindow = FALSE;
  double windowlow = 0.0, windowhigh = 0.0;
  SbString note;
  SbString valueunit;
  SbString axisnames[3];
  SoVRMedicalFileReader * master;
  SbBool headeronly = FALSE;
  SbBool hasstored = FALSE;
  SoVRMedicalFileReader::StoredValues stored;
};

#define PRIVATE(obj) ((obj)->pimpl)
#define PUBLIC(obj) ((obj)->master)

void
SoVRMedicalFileReaderP::resetDirections(void)
{
  this->directions[0].setValue(1, 0, 0);
  this->directions[1].setValue(0, 1, 0);
  this->directions[2].setValue(0, 0, 1);
  this->oriented = FALSE;
}

void
SoVRMedicalFileReaderP::release(void)
{
  delete[] this->buffer;
  this->buffer = NULL;
  PUBLIC(this)->m_data = NULL;
  this->valid = FALSE;
  this->hasstored = FALSE;
  this->dimensions.setValue(0, 0, 0);
  this->voxeltype = SoVolumeData::UNSIGNED_8BIT;
  this->formatname.makeEmpty();
  this->valuetype.makeEmpty();
  this->spacing.setValue(1, 1, 1);
  this->resetDirections();
  this->origin.setValue(0, 0, 0);
  this->haswindow = FALSE;
  this->slope = 1.0;
  this->intercept = 0.0;
  this->note.makeEmpty();
  this->valueunit.makeEmpty();
  for (SbString & name : this->axisnames) name.makeEmpty();
}

// Regular files only (not a FIFO or a device, which could block or
// never end), and folders for the readers that take them.
SbBool
SoVRMedicalFileReaderP::checkPathKind(const char * path) const
{
  const char * source = PUBLIC(this)->errorSource();
  struct stat status;
  if (stat(path, &status) != 0) {
    SoDebugError::post(source, "couldn't stat() '%s': %s", path, strerror(errno));
    return FALSE;
  }
  if (PUBLIC(this)->readsFolders()) return PyxReaderUtil::checkFileOrFolder(source, path);
  return PyxReaderUtil::checkRegularFile(source, path);
}

// The format's library may keep state across calls: one read at a time
// in the process.
SbBool
SoVRMedicalFileReaderP::readLocked(const char * path)
{
  PyxReaderLock lock;
  return PUBLIC(this)->readFile(path);
}

SoVRMedicalFileReader::SoVRMedicalFileReader(void)
{
  PRIVATE(this) = new SoVRMedicalFileReaderP(this);
}

SoVRMedicalFileReader::~SoVRMedicalFileReader()
{
  PRIVATE(this)->release();
  delete PRIVATE(this);
}

/*!
  Reads the file or folder whose path \a data points to (a C string).
  The previous volume is released first; the reader is valid afterwards
  only when the whole volume was read.
*/
void
SoVRMedicalFileReader::setUserData(void * data)
{
  PRIVATE(this)->release();
  const char * path = static_cast<const char *>(data);
  if (!path) path = "";
  this->setFilename(path);
  if (!PRIVATE(this)->checkPathKind(path) || !PRIVATE(this)->readLocked(path) ||
      !PRIVATE(this)->buffer) {
    PRIVATE(this)->release();
    return;
  }
  this->m_data = PRIVATE(this)->buffer;
  PRIVATE(this)->valid = TRUE;
}

SbBool
SoVRMedicalFileReader::readHeader(const char * path, StoredValues & stored)
{
  PRIVATE(this)->release();
  this->setFilename(path);
  PRIVATE(this)->headeronly = TRUE;
  PRIVATE(this)->hasstored = FALSE;
  const SbBool read = PRIVATE(this)->checkPathKind(path) && PRIVATE(this)->readLocked(path);
  PRIVATE(this)->headeronly = FALSE;
  if (!read || !PRIVATE(this)->hasstored) {
    PRIVATE(this)->release();
    return FALSE;
  }
  stored = PRIVATE(this)->stored;
  return TRUE;
}

SbBool
SoVRMedicalFileReader::readsHeaderOnly(void) const
{
  return PRIVATE(this)->headeronly;
}

void
SoVRMedicalFileReader::setStoredValues(const StoredValues & stored)
{
  PRIVATE(this)->stored = stored;
  PRIVATE(this)->hasstored = TRUE;
}

/*!
  Dimensions, voxel type and box of the volume read; the box has the
  physical proportions given by the spacing. An invalid reader reports
  nothing to draw.
*/
void
SoVRMedicalFileReader::getDataChar(SbBox3f & size, SoVolumeData::DataType & type,
                                   SbVec3s & dimensions)
{
  // A header read (readHeader()) describes the volume as well.
  const SbBool described = PRIVATE(this)->valid || PRIVATE(this)->hasstored;
  assert(described);
  dimensions = PRIVATE(this)->dimensions;
  type = PRIVATE(this)->voxeltype;
  if (!described) {
    size.makeEmpty();
    return;
  }
  // Scales relative to the longest physical extent, in units of the
  // longest dimension, as the VOL scale fields are. In double: a spacing
  // near the float limit times a dimension would overflow, and the scale,
  // at most the longest dimension, fits a float again.
  const SbVec3f & spacing = PRIVATE(this)->spacing;
  const short longest = std::max(dimensions[0], std::max(dimensions[1], dimensions[2]));
  double extent = 0.0;
  for (int axis = 0; axis < 3; axis++) {
    extent = std::max(extent, double(dimensions[axis]) * double(spacing[axis]));
  }
  SbVec3f scale;
  for (int axis = 0; axis < 3; axis++) {
    scale[axis] = float(double(spacing[axis]) * double(longest) / extent);
  }
  size = PyxReaderUtil::centredBox(dimensions, scale);
}

/*!
  Copies the sub-page \a subslice of Z layer \a slicenumber, with its
  one-voxel border, into \a data, which must be large enough.
*/
void
SoVRMedicalFileReader::getSubSlice(const SbBox2s & subslice, int slicenumber,
                                   void * data)
{
  assert(PRIVATE(this)->valid);
  if (!PRIVATE(this)->valid) return;
  PyxReaderUtil::copySubSlice(this->m_data, PRIVATE(this)->dimensions,
                              PyxReaderUtil::bytesPerVoxel(PRIVATE(this)->voxeltype),
                              subslice, slicenumber, data);
}

SbBool
SoVRMedicalFileReader::isValid(void) const
{
  return PRIVATE(this)->valid;
}

const SbString &
SoVRMedicalFileReader::getFormatName(void) const
{
  return PRIVATE(this)->formatname;
}

const SbString &
SoVRMedicalFileReader::getFileValueType(void) const
{
  return PRIVATE(this)->valuetype;
}

SbVec3f
SoVRMedicalFileReader::getVoxelSpacing(void) const
{
  return PRIVATE(this)->spacing;
}

void
SoVRMedicalFileReader::getValueMapping(double & slope, double & intercept) const
{
  slope = PRIVATE(this)->slope;
  intercept = PRIVATE(this)->intercept;
}

double
SoVRMedicalFileReader::toFileValue(double voxel) const
{
  return voxel * PRIVATE(this)->slope + PRIVATE(this)->intercept;
}

double
SoVRMedicalFileReader::toVoxelValue(double filevalue) const
{
  return (filevalue - PRIVATE(this)->intercept) / PRIVATE(this)->slope;
}

SbBool
SoVRMedicalFileReader::hasOrientation(void) const
{
  return PRIVATE(this)->oriented;
}

SbVec3f
SoVRMedicalFileReader::getAxisDirection(int axis) const
{
  assert(axis >= 0 && axis < 3);
  return PRIVATE(this)->directions[std::min(2, std::max(0, axis))];
}

SbString
SoVRMedicalFileReader::getOrientationCode(void) const
{
  if (!PRIVATE(this)->oriented) return SbString();
  int world[3];
  nearestWorldAxes(PRIVATE(this)->directions, world);
  char code[4] = { 0, 0, 0, 0 };
  for (int axis = 0; axis < 3; axis++) {
    code[axis] = directionLetter(world[axis],
                                 PRIVATE(this)->directions[axis][world[axis]]);
  }
  return SbString(code);
}

SbString
SoVRMedicalFileReader::getAxisName(int axis) const
{
  assert(axis >= 0 && axis < 3);
  return PRIVATE(this)->axisnames[std::min(2, std::max(0, axis))];
}

void
SoVRMedicalFileReader::setAxisNames(const char * x, const char * y, const char * z)
{
  PRIVATE(this)->axisnames[0] = x;
  PRIVATE(this)->axisnames[1] = y;
  PRIVATE(this)->axisnames[2] = z;
}

SbVec3f
SoVRMedicalFileReader::getOrigin(void) const
{
  return PRIVATE(this)->origin;
}

SbMatrix
SoVRMedicalFileReader::getVoxelToPatient(void) const
{
  // Rows are the images of the index axes (Inventor's row vectors).
  SbMatrix matrix = SbMatrix::identity();
  for (int axis = 0; axis < 3; axis++) {
    const SbVec3f column = PRIVATE(this)->directions[axis] * PRIVATE(this)->spacing[axis];
    for (int world = 0; world < 3; world++) matrix[axis][world] = column[world];
  }
  for (int world = 0; world < 3; world++) matrix[3][world] = PRIVATE(this)->origin[world];
  return matrix;
}

const SbString &
SoVRMedicalFileReader::getReadNote(void) const
{
  return PRIVATE(this)->note;
}

SbBool
SoVRMedicalFileReader::readsFolders(void) const
{
  return FALSE;
}

SbBool
SoVRMedicalFileReader::checkVolumeSize(const char * path, const int64_t dims[3],
                                       unsigned int bytespervalue,
                                       uint64_t maxbytes) const
{
  static const char axisname[] = { 'x', 'y', 'z' };
  for (int axis = 0; axis < 3; axis++) {
    if (dims[axis] < 1 || dims[axis] > MAX_DIMENSION) {
      SoDebugError::post(this->errorSource(), "'%s': %lld voxels along %c "
                         "(must be 1 to %lld)", path, (long long)dims[axis],
                         axisname[axis], (long long)MAX_DIMENSION);
      return FALSE;
    }
  }
  // Below 32766^3 * 8 < 2^64: no overflow.
  const uint64_t needed = uint64_t(dims[0]) * uint64_t(dims[1]) *
    uint64_t(dims[2]) * bytespervalue;
  if (needed > maxbytes) {
    SoDebugError::post(this->errorSource(), "'%s': %lldx%lldx%lld values of %u "
                       "byte%s need %llu bytes, more than the file can hold "
                       "(%llu)", path, (long long)dims[0], (long long)dims[1],
                       (long long)dims[2], bytespervalue, bytespervalue == 1 ? "" : "s",
                       (unsigned long long)needed, (unsigned long long)maxbytes);
    return FALSE;
  }
  // The values as the library reads them, then the voxels made of them
  // (16 bits from values wider than a byte).
  const uint64_t voxels = uint64_t(dims[0]) * uint64_t(dims[1]) * uint64_t(dims[2]) *
    (bytespervalue == 1 ? 1u : 2u);
  SbString refusal;
  if (!PyxMemoryBudget::fits(needed + voxels, refusal)) {
    SoDebugError::post(this->errorSource(), "'%s': reading the volume %s", path,
                       refusal.getString());
    return FALSE;
  }
  return TRUE;
}

SbBool
SoVRMedicalFileReader::takeValues(const char * path, const void * values,
                                  FileValueType type, const SbVec3s & dimensions,
                                  double fileslope, double fileintercept)
{
  if (PRIVATE(this)->headeronly) {
    PRIVATE(this)->dimensions = dimensions;
    PRIVATE(this)->valuetype = fileValueTypeName(type);
    return TRUE;
  }
  const size_t count = size_t(dimensions[0]) * size_t(dimensions[1]) *
    size_t(dimensions[2]);
  PyxValueMapping mapping;
  uint8_t * voxels = mapping.convert(values, type, count, fileslope, fileintercept);
  if (!voxels) {
    SoDebugError::post(this->errorSource(), "'%s': couldn't allocate the "
                       "voxels of a %dx%dx%d volume", path, dimensions[0],
                       dimensions[1], dimensions[2]);
    return FALSE;
  }
  if (mapping.nonfinite > 0) {
    SoDebugError::postWarning(this->errorSource(), "'%s': %llu values are not "
                              "finite; they read as voxel 0", path,
                              (unsigned long long)mapping.nonfinite);
  }
  delete[] PRIVATE(this)->buffer;
  PRIVATE(this)->buffer = voxels;
  PRIVATE(this)->dimensions = dimensions;
  PRIVATE(this)->voxeltype = mapping.voxeltype;
  PRIVATE(this)->slope = mapping.slope;
  PRIVATE(this)->intercept = mapping.intercept;
  PRIVATE(this)->valuetype = fileValueTypeName(type);
  return TRUE;
}

/*!
  Spacing in mm per stored axis; a spacing that is zero, negative or
  not finite is read as 1 mm with a warning, so the box never
  collapses. \a directions, when given, are the three axis directions
  in the patient frame (RAS+); they are normalised here, and a zero or
  not finite one leaves the volume without an orientation. \a origin,
  when given, is the patient position of the first voxel's centre; one
  that is not finite is read as (0, 0, 0) with a warning.
*/
void
SoVRMedicalFileReader::setGeometry(const char * path, const SbVec3f & spacing,
                                   const SbVec3f * directions, const SbVec3f * origin)
{
  static const char axisname[] = { 'x', 'y', 'z' };
  for (int axis = 0; axis < 3; axis++) {
    float value = spacing[axis];
    if (!usableSpacing(value)) {
      SoDebugError::postWarning(this->errorSource(), "'%s': spacing %g along "
                                "%c is not usable; taking 1 mm", path, value,
                                axisname[axis]);
      value = 1.0f;
    }
    PRIVATE(this)->spacing[axis] = value;
  }
  PRIVATE(this)->origin.setValue(0, 0, 0);
  if (origin) {
    if (std::isfinite((*origin)[0]) && std::isfinite((*origin)[1]) &&
        std::isfinite((*origin)[2])) {
      PRIVATE(this)->origin = *origin;
    }
    else {
      SoDebugError::postWarning(this->errorSource(), "'%s': the position of the "
                                "first voxel is not finite; taking (0, 0, 0)", path);
    }
  }
  PRIVATE(this)->resetDirections();
  if (!directions) return;
  SbVec3f unit[3];
  for (int axis = 0; axis < 3; axis++) {
    unit[axis] = directions[axis];
    const float length = unit[axis].length();
    if (!std::isfinite(length) || length <= 0.0f) return;
    unit[axis] /= length;
  }
  std::copy(unit, unit + 3, PRIVATE(this)->directions);
  PRIVATE(this)->oriented = TRUE;
}

void
SoVRMedicalFileReader::setFormatName(const char * name)
{
  PRIVATE(this)->formatname = name;
}

const SbString &
SoVRMedicalFileReader::getValueUnit(void) const
{
  return PRIVATE(this)->valueunit;
}

void
SoVRMedicalFileReader::setValueUnit(const char * unit)
{
  PRIVATE(this)->valueunit = unit;
}

void
SoVRMedicalFileReader::addReadNote(const char * note)
{
  SbString & all = PRIVATE(this)->note;
  if (all.getLength() > 0) all += "; ";
  all += note;
}

SbBool
SoVRMedicalFileReader::getDefaultWindow(double & low, double & high) const
{
  if (!PRIVATE(this)->haswindow) return FALSE;
  low = PRIVATE(this)->windowlow;
  high = PRIVATE(this)->windowhigh;
  return TRUE;
}

void
SoVRMedicalFileReader::setDefaultWindow(double center, double width)
{
  if (!(width > 0.0) || !std::isfinite(center) || !std::isfinite(width)) return;
  PRIVATE(this)->haswindow = TRUE;
  // DICOM's linear window: values up to c - 0.5 - (w - 1) / 2 are the
  // darkest, those above c - 0.5 + (w - 1) / 2 the brightest.
  PRIVATE(this)->windowlow = center - 0.5 - (width - 1.0) / 2.0;
  PRIVATE(this)->windowhigh = center - 0.5 + (width - 1.0) / 2.0;
}

#undef PRIVATE
#undef PUBLIC
