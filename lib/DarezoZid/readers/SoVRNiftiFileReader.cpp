/*!
  \class SoVRNiftiFileReader SoVRNiftiFileReader.h DarezoZid/readers/SoVRNiftiFileReader.h
  \brief Reads NIfTI-1 and NIfTI-2 volumes through nifticlib.

  nifticlib decodes the header (either version, either byte order,
  gzip-compressed or not, single file or .hdr/.img pair) and the values;
  this class checks the sizes before anything is allocated and hands
  the values to SoVRMedicalFileReader, which maps them into 8 or 16
  bits (see there). The file's scl_slope and scl_inter are part of the
  values (a slope of 0 means none).

  Orientation: the sform when sform_code > 0, else the qform when
  qform_code > 0, else none; the world frame of NIfTI is RAS+, the
  patient frame of getAxisDirection(). With one, the matrix is the
  voxel-to-patient transform: its columns give the directions and the
  spacing (their lengths; pixdim[1..3] where a column is degenerate),
  its last column the origin. Without one, the spacing is pixdim[1..3].

  A file with more than three dimensions gives its first volume
  (t = 0, and 0 along any further axis), with a warning that says so.
  Analyze 7.5 headers without the NIfTI magic, complex, RGB and other
  non-scalar types are refused.
*/

#include <DarezoZid/readers/SoVRNiftiFileReader.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include <Inventor/errors/SoDebugError.h>

#include "DarezoZid/readers/PyxVolumeFileFormat.h"

#include <zlib.h>

extern "C" {
#include <nifti2_io.h>
}

#include "DarezoZid/readers/PyxOpenFile.h"

namespace {

const char * const SOURCE = "SoVRNiftiFileReader::setUserData";

// A deflate stream expands at most 1032 times, so a compressed file of
// n bytes cannot hold more than this many bytes of values.
const uint64_t MAX_DEFLATE_RATIO = 1032;

struct NiftiImage {
  explicit NiftiImage(nifti_image * image) : image(image) {}
  ~NiftiImage() { if (this->image) nifti_image_free(this->image); }
  nifti_image * image;
};

void
quietLibrary(void)
{
  static bool done = false;
  if (done) return;
  nifti_set_debug_level(0);
  done = true;
}

bool
fileValueType(int datatype, SoVRMedicalFileReader::FileValueType & type)
{
  typedef SoVRMedicalFileReader FR;
  switch (datatype) {
  case NIFTI_TYPE_UINT8: type = FR::UINT8; return true;
  case NIFTI_TYPE_INT8: type = FR::INT8; return true;
  case NIFTI_TYPE_UINT16: type = FR::UINT16; return true;
  case NIFTI_TYPE_INT16: type = FR::INT16; return true;
  case NIFTI_TYPE_UINT32: type = FR::UINT32; return true;
  case NIFTI_TYPE_INT32: type = FR::INT32; return true;
  case NIFTI_TYPE_UINT64: type = FR::UINT64; return true;
  case NIFTI_TYPE_INT64: type = FR::INT64; return true;
  case NIFTI_TYPE_FLOAT32: type = FR::FLOAT32; return true;
  case NIFTI_TYPE_FLOAT64: type = FR::FLOAT64; return true;
  }
  return false;
}

// The first bytes of the file as nifticlib reads them (decompressed
// when the name says gzip); how many it holds, up to size.
size_t
readFileStart(const char * path, unsigned char * start, size_t size)
{
  PyxOpenFile opened(path);
  if (!opened.isOpen()) return 0;
  int got = 0;
  if (nifti_is_gzfile(path)) {
    gzFile file = gzdopen(opened.descriptor(), "rb");
    if (!file) return 0;
    opened.release();
    got = gzread(file, start, unsigned(size));
    gzclose(file);
  }
  else {
    got = int(pread(opened.descriptor(), start, size, 0));
  }
  return got > 0 ? size_t(got) : 0;
}

// nifticlib complains on stderr of a file whose first field, sizeof_hdr,
// announces a NIfTI-2 header of 540 bytes but which ends before them:
// such a file is taken for one without a header here first.
bool
announcedHeaderComplete(const char * path)
{
  unsigned char start[540];
  const size_t got = readFileStart(path, start, sizeof(start));
  if (got < 4) return true;
  int32_t size;
  memcpy(&size, start, 4);
  const int32_t swapped = int32_t(__builtin_bswap32(uint32_t(size)));
  return !(size == 540 || swapped == 540) || got == sizeof(start);
}

// "NIfTI-1" or "NIfTI-2" by the header's size and magic, or NULL for
// anything else (an Analyze header, no header).
const char *
headerVersion(const char * path)
{
  if (!announcedHeaderComplete(path)) return NULL;
  int version = -1;
  void * header = nifti_read_header(path, &version, 0);
  free(header);
  if (!header) return NULL;
  switch (version) {
  case 1: return "NIfTI-1";
  case 2: return "NIfTI-2";
  }
  return NULL;
}

// nifticlib takes sizes below 1 for 1 and does not survive every bad
// dim[0], so the header's own dimensions and type are checked first.
template <class Header>
bool
checkHeaderFields(const char * path, const Header * header)
{
  if (!header) {
    SoDebugError::post(SOURCE, "'%s': couldn't read the NIfTI header", path);
    return false;
  }
  const long long rank = (long long)header->dim[0];
  if (rank < 1 || rank > 7) {
    SoDebugError::post(SOURCE, "'%s': dim[0] = %lld (the number of dimensions "
                       "must be 1 to 7)", path, rank);
    return false;
  }
  for (long long axis = 1; axis <= rank; axis++) {
    if ((long long)header->dim[axis] < 1) {
      SoDebugError::post(SOURCE, "'%s': dim[%lld] = %lld (a size must be at "
                         "least 1)", path, axis, (long long)header->dim[axis]);
      return false;
    }
  }
  SoVRMedicalFileReader::FileValueType type;
  if (!fileValueType(header->datatype, type)) {
    SoDebugError::post(SOURCE, "'%s': unsupported data type %s (%d): not "
                       "scalar values", path, nifti_datatype_string(header->datatype),
                       int(header->datatype));
    return false;
  }
  return true;
}

bool
checkHeader(const char * path, const char * version)
{
  int swapped = 0;
  bool good;
  if (strcmp(version, "NIfTI-2") == 0) {
    nifti_2_header * header = nifti_read_n2_hdr(path, &swapped, 0);
    good = checkHeaderFields(path, header);
    free(header);
  }
  else {
    nifti_1_header * header = nifti_read_n1_hdr(path, &swapped, 0);
    good = checkHeaderFields(path, header);
    free(header);
  }
  return good;
}

// The voxel-to-world matrix NIfTI says to use, or NULL for none.
const nifti_dmat44 *
orientationMatrix(const nifti_image * image)
{
  if (image->sform_code > 0) return &image->sto_xyz;
  if (image->qform_code > 0) return &image->qto_xyz;
  return NULL;
}

// The geometry of the matrix NIfTI says to use: the spacing (pixdim
// where a column is degenerate), the directions and the origin; false
// without a matrix, the spacing then pixdim alone.
bool
matrixGeometry(const nifti_image * image, SbVec3f & spacing, SbVec3f directions[3],
               SbVec3f & origin)
{
  spacing.setValue(float(image->dx), float(image->dy), float(image->dz));
  const nifti_dmat44 * matrix = orientationMatrix(image);
  if (!matrix) return false;
  for (int axis = 0; axis < 3; axis++) {
    directions[axis].setValue(float(matrix->m[0][axis]), float(matrix->m[1][axis]),
                              float(matrix->m[2][axis]));
    const float length = directions[axis].length();
    if (std::isfinite(length) && length > 0.0f) spacing[axis] = length;
  }
  origin.setValue(float(matrix->m[0][3]), float(matrix->m[1][3]), float(matrix->m[2][3]));
  return true;
}

// The bytes of values the image file can hold after its header.
bool
valueBytesAvailable(const nifti_image * image, uint64_t & available)
{
  const PyxOpenFile file(image->iname ? image->iname : "");
  if (file.kind()) {
    SoDebugError::post(SOURCE, "'%s': its image file '%s' is %s, not a regular file",
                       image->fname, image->iname, file.kind());
    return false;
  }
  if (!file.isOpen()) {
    SoDebugError::post(SOURCE, "'%s': its image file '%s' is missing",
                       image->fname, image->iname ? image->iname : "");
    return false;
  }
  const uint64_t filesize = file.size();
  if (nifti_is_gzfile(image->iname)) {
    available = filesize * MAX_DEFLATE_RATIO;
    return true;
  }
  if (image->iname_offset < 0 || uint64_t(image->iname_offset) > filesize) {
    SoDebugError::post(SOURCE, "'%s': the values would start at byte %lld, "
                       "past the end of '%s' (%llu bytes)", image->fname,
                       (long long)image->iname_offset, image->iname,
                       (unsigned long long)filesize);
    return false;
  }
  available = filesize - uint64_t(image->iname_offset);
  return true;
}

// nifticlib tells of a short read of values on stderr itself, whatever
// its debug level. For plain files the sizes checked before rule that
// out; a gzip stream's decompressed length is not known without reading
// it, so it is read through here up to the end of the values wanted
// (the first volume), and one cut short or corrupt is refused before
// nifticlib reads it.
bool
checkCompressedValues(const nifti_image * image, uint64_t needed)
{
  if (!nifti_is_gzfile(image->iname)) return true;
  if (image->iname_offset < 0) {
    SoDebugError::post(SOURCE, "'%s': the values would start at byte %lld of '%s'",
                       image->fname, (long long)image->iname_offset, image->iname);
    return false;
  }
  PyxOpenFile opened(image->iname);
  gzFile file = opened.isOpen() ? gzdopen(opened.descriptor(), "rb") : NULL;
  if (file) opened.release();
  if (!file) {
    SoDebugError::post(SOURCE, "'%s': couldn't open its image file '%s'",
                       image->fname, image->iname);
    return false;
  }
  const uint64_t end = uint64_t(image->iname_offset) + needed;
  uint64_t decompressed = 0;
  unsigned char scratch[16384];
  while (decompressed < end) {
    const unsigned int chunk = unsigned(std::min<uint64_t>(sizeof(scratch), end - decompressed));
    const int got = gzread(file, scratch, chunk);
    if (got <= 0) break;
    decompressed += uint64_t(got);
  }
  gzclose(file);
  if (decompressed >= end) return true;
  const uint64_t values = decompressed > uint64_t(image->iname_offset)
    ? decompressed - uint64_t(image->iname_offset) : 0;
  SoDebugError::post(SOURCE, "'%s': couldn't read the %llu bytes of values: its "
                     "gzip stream ends after %llu of them (cut short or corrupt)",
                     image->fname, (unsigned long long)needed, (unsigned long long)values);
  return false;
}

// The first volume only: 0 along t, u, v and w where the file has them.
bool
readFirstVolume(const char * path, nifti_image * image, int64_t needed, void *& values)
{
  int64_t firstvolume[8] = { -1, -1, -1, -1, -1, -1, -1, -1 };
  for (int64_t axis = 4; axis <= 7 && axis <= image->ndim; axis++) firstvolume[axis] = 0;
  const int64_t got = nifti_read_collapsed_image(image, firstvolume, &values);
  if (got != needed || !values) {
    free(values);
    values = NULL;
    SoDebugError::post(SOURCE, "'%s': couldn't read the %lld bytes of values "
                       "(the file is shorter, or its compressed data are "
                       "broken)", path, (long long)needed);
    return false;
  }
  return true;
}

} // namespace

SoVRNiftiFileReader::SoVRNiftiFileReader(void)
{
}

SoVRNiftiFileReader::~SoVRNiftiFileReader()
{
}

const char *
SoVRNiftiFileReader::errorSource(void) const
{
  return SOURCE;
}

/*!
  TRUE when nifticlib finds a NIfTI-1 or NIfTI-2 header (not a plain
  Analyze one) at the start of \a path, compressed or not.
*/
SbBool
SoVRNiftiFileReader::isNiftiFile(const char * path)
{
  quietLibrary();
  return headerVersion(path) != NULL;
}

SbBool
SoVRNiftiFileReader::readFile(const char * path)
{
  quietLibrary();
  if (!nifti_find_file_extension(path)) {
    SoDebugError::post(SOURCE, "'%s': nifticlib reads NIfTI files only under "
                       "a name that ends in .nii, .nii.gz or .hdr (the file "
                       "must be named so)", path);
    return FALSE;
  }
  const char * format = headerVersion(path);
  if (!format) {
    SoDebugError::post(SOURCE, "'%s': no NIfTI-1 or NIfTI-2 header (too short, "
                       "no NIfTI magic, or a plain Analyze header)", path);
    return FALSE;
  }
  if (!checkHeader(path, format)) return FALSE;
  NiftiImage header(nifti_image_read(path, 0));
  nifti_image * image = header.image;
  if (!image) {
    SoDebugError::post(SOURCE, "'%s': nifticlib refuses the %s header",
                       path, format);
    return FALSE;
  }
  FileValueType type;
  if (!fileValueType(image->datatype, type)) {
    SoDebugError::post(SOURCE, "'%s': unsupported data type %d", path,
                       image->datatype);
    return FALSE;
  }

  // Axes past dim[0] do not count; the library may leave them 0.
  const int64_t sizes[7] = { image->nx, image->ny, image->nz, image->nt,
                             image->nu, image->nv, image->nw };
  int64_t dims[3] = { 1, 1, 1 };
  int64_t volumes = 1;
  for (int64_t axis = 0; axis < 7 && axis < image->ndim; axis++) {
    const int64_t n = sizes[axis];
    if (axis < 3) {
      dims[axis] = n;
      continue;
    }
    if (n < 1 || n > 32766) {
      SoDebugError::post(SOURCE, "'%s': %lld along dimension %lld (must be 1 "
                         "to 32766)", path, (long long)n, (long long)(axis + 1));
      return FALSE;
    }
    volumes *= n;
  }
  uint64_t available;
  if (!valueBytesAvailable(image, available)) return FALSE;
  if (!this->checkVolumeSize(path, dims, unsigned(image->nbyper), available)) {
    return FALSE;
  }

  const int64_t needed = dims[0] * dims[1] * dims[2] * image->nbyper;
  if (!checkCompressedValues(image, uint64_t(needed))) return FALSE;

  const bool scaled = image->scl_slope != 0.0 && std::isfinite(image->scl_slope) &&
    std::isfinite(image->scl_inter);
  void * values = NULL;
  if (this->readsHeaderOnly()) {
    if (nifti_is_gzfile(image->iname)) return FALSE;
    StoredValues stored;
    stored.datafile = image->iname;
    stored.offset = uint64_t(image->iname_offset);
    stored.type = type;
    stored.swapped = image->nbyper > 1 && image->byteorder != nifti_short_order();
    stored.fileslope = scaled ? image->scl_slope : 1.0;
    stored.fileintercept = scaled ? image->scl_inter : 0.0;
    this->setStoredValues(stored);
  }
  else if (!readFirstVolume(path, image, needed, values)) {
    return FALSE;
  }
  const SbVec3s size = SbVec3s(short(dims[0]), short(dims[1]), short(dims[2]));
  const SbBool taken = this->takeValues(path, values, type, size,
                                        scaled ? image->scl_slope : 1.0,
                                        scaled ? image->scl_inter : 0.0);
  free(values);
  if (!taken) return FALSE;

  this->setFormatName(format);
  SbVec3f spacing, directions[3], origin;
  if (matrixGeometry(image, spacing, directions, origin)) {
    this->setGeometry(path, spacing, directions, &origin);
  }
  else {
    this->setGeometry(path, spacing, NULL);
  }
  if (volumes > 1) {
    SbString note;
    note.sprintf("%lld volumes in the file; volume 0 read", (long long)volumes);
    this->addReadNote(note.getString());
    SoDebugError::postWarning(SOURCE, "'%s': %s", path, note.getString());
  }
  return TRUE;
}

// --- the format's row ------------------------------------------------------

namespace {

const char * const NIFTI_SUFFIXES[] = { ".nii", ".nii.gz", ".hdr", NULL };

// Enough for a NIfTI-1 header with its magic at 344.
const size_t MAGIC_BYTES = 352;

// The magic where NIfTI-1 (344) and NIfTI-2 (4) put it.
bool
hasNiftiMagic(const PyxFileStart & start)
{
  return start.hasAt(344, "n+1\0", 4) || start.hasAt(344, "ni1\0", 4) ||
    start.hasAt(4, "n+2\0", 4) || start.hasAt(4, "ni2\0", 4);
}

// The magic in the file, or at the start of its gzip stream, whatever
// the file is named.
bool
probeNifti(const PyxFileStart & start)
{
  if (hasNiftiMagic(start)) return true;
  if (!start.hasAt(0, "\x1f\x8b", 2)) return false;
  PyxOpenFile opened(start.path);
  if (!opened.isOpen()) return false;
  const int descriptor = opened.release();
  gzFile file = gzdopen(descriptor, "rb");
  if (!file) {
    close(descriptor);
    return false;
  }
  unsigned char bytes[MAGIC_BYTES];
  const int got = gzread(file, bytes, sizeof(bytes));
  gzclose(file);
  const PyxFileStart inflated = { start.path, bytes, got > 0 ? size_t(got) : 0,
                                  start.filesize, false };
  return hasNiftiMagic(inflated);
}

} // namespace

extern const PyxVolumeFormat PyxNiftiFormat = {
  "NIfTI", "nifti", NIFTI_SUFFIXES, NULL, probeNifti,
  PyxVolumeFileFormat::create<SoVRNiftiFileReader>
};
