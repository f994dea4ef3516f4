/*!
  \class SoVRTiffFileReader SoVRTiffFileReader.h DarezoZid/readers/SoVRTiffFileReader.h
  \brief Reads greyscale TIFF stacks through libtiff.

  A volume is either every page of one TIFF or BigTIFF file (a confocal
  or light-sheet stack), or a folder of numbered single-page TIFF files
  (*.tif, *.tiff), ordered by the last number in each name (slice_2
  before slice_10). Pixel (column, row) of page k is voxel (column, row,
  k): rows stay top first, as stored, and the axes are named "column",
  "row" and "page".

  Pages hold one sample per pixel: 8, 16 or 32-bit integers, signed or
  not, or 32 and 64-bit floats, stripped or tiled, in any compression
  libtiff decodes; they become 8 or 16-bit voxels by
  SoVRMedicalFileReader's rule (floats mapped from their minimum to 0 and
  their maximum to 65535, reported by getValueMapping()). Every page has
  the first page's size and sample type. Pages whose white is zero
  (MinIsWhite) keep their stored values; the format name says so. RGB,
  palette and other colour
  images, and samples of other sizes (1-bit, 12-bit), are refused with a
  clear error.

  Spacing, in mm: across a page from the resolution tags (pixels per
  inch or per centimetre, or per ImageJ's unit= when the description is
  ImageJ's), between pages from ImageJ's spacing=. Without spacing
  between pages they take the pixels' width; without any, 1; either
  with one warning. A stack has no patient frame: no orientation.

  libtiff's own errors become the one error naming the file; its
  warnings (unknown tags, say) are dropped.
*/

#include <DarezoZid/readers/SoVRTiffFileReader.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

#include <Inventor/errors/SoDebugError.h>

#include <tiffio.h>

#include "DarezoZid/readers/PyxFolderEntries.h"
#include "DarezoZid/readers/PyxOpenFile.h"
#include "DarezoZid/readers/PyxReaderUtil.h"
#include "DarezoZid/readers/PyxVolumeFileFormat.h"

namespace {

const char * const SOURCE = "SoVRTiffFileReader::setUserData";
const uint32_t MAX_DIMENSION = 32766;
// A deflate stream of n bytes holds at most about this many times n.
const uint64_t MAX_COMPRESSION_RATIO = 1032;
// No single buffer libtiff allocates for a strip or tile is larger.
const tmsize_t MAX_LIBTIFF_ALLOCATION = tmsize_t(256) << 20;
// Entries of a folder looked at.
const int MAX_FOLDER_ENTRIES = 100000;

typedef SoVRMedicalFileReader::FileValueType FileValueType;

// --- one TIFF file ---------------------------------------------------------

// libtiff's first error for a file: the cause reported.
int
keepFirstError(TIFF *, void * user, const char * module, const char * format, va_list args)
{
  std::string & error = *static_cast<std::string *>(user);
  if (error.empty()) {
    char text[512];
    vsnprintf(text, sizeof(text), format, args);
    error = text;
  }
  return 1; // handled: libtiff prints nothing
}

int
dropWarning(TIFF *, void *, const char *, const char *, va_list)
{
  return 1;
}

class TiffFile {
public:
  explicit TiffFile(const char * path) : tiff(NULL), kind(NULL), openerror(0)
  {
    PyxOpenFile opened(path);
    this->kind = opened.kind();
    this->openerror = opened.error();
    this->size = opened.size();
    if (!opened.isOpen()) return;
    TIFFOpenOptions * options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, keepFirstError, &this->error);
    TIFFOpenOptionsSetWarningHandlerExtR(options, dropWarning, NULL);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, MAX_LIBTIFF_ALLOCATION);
    const int descriptor = opened.release();
    this->tiff = TIFFFdOpenExt(descriptor, path, "r", options);
    TIFFOpenOptionsFree(options);
    if (!this->tiff) close(descriptor);
  }
  ~TiffFile() { if (this->tiff) TIFFClose(this->tiff); }
  TiffFile(const TiffFile &) = delete;
  TiffFile & operator=(const TiffFile &) = delete;

  // Whether the file is open; posts why not.
  bool check(const char * path) const
  {
    if (this->kind) {
      SoDebugError::post(SOURCE, "'%s' is %s, not a regular file; it is not read", path,
                         this->kind);
    }
    else if (this->openerror) {
      SoDebugError::post(SOURCE, "couldn't open '%s': %s", path, strerror(this->openerror));
    }
    else if (!this->tiff) {
      SoDebugError::post(SOURCE, "'%s': libtiff: %s", path,
                         this->error.empty() ? "not a TIFF file" : this->error.c_str());
    }
    return this->tiff != NULL;
  }

  TIFF * tiff;
  const char * kind;
  int openerror;
  uint64_t size = 0;
  std::string error;
};

// --- what a page holds -----------------------------------------------------

struct PageShape {
  uint32_t width = 0, height = 0;
  uint16_t bits = 0, samples = 0, format = 0, photometric = 0;

  bool operator==(const PageShape & other) const
  {
    return width == other.width && height == other.height && bits == other.bits &&
      samples == other.samples && format == other.format;
  }
  unsigned int bytes(void) const { return bits / 8u; }
  size_t layerBytes(void) const { return size_t(width) * height * bytes(); }
};

bool
valueType(const PageShape & shape, FileValueType & type)
{
  typedef SoVRMedicalFileReader FR;
  const bool isfloat = shape.format == SAMPLEFORMAT_IEEEFP;
  const bool issigned = shape.format == SAMPLEFORMAT_INT;
  if (isfloat) {
    if (shape.bits == 32) type = FR::FLOAT32;
    else if (shape.bits == 64) type = FR::FLOAT64;
    else return false;
    return true;
  }
  if (shape.format != SAMPLEFORMAT_UINT && !issigned) return false;
  switch (shape.bits) {
  case 8: type = issigned ? FR::INT8 : FR::UINT8; return true;
  case 16: type = issigned ? FR::INT16 : FR::UINT16; return true;
  case 32: type = issigned ? FR::INT32 : FR::UINT32; return true;
  }
  return false;
}

const char *
colourKind(uint16_t photometric)
{
  switch (photometric) {
  case PHOTOMETRIC_RGB: return "an RGB image";
  case PHOTOMETRIC_PALETTE: return "a palette image";
  case PHOTOMETRIC_SEPARATED: return "a CMYK image";
  case PHOTOMETRIC_YCBCR: return "a YCbCr image";
  }
  return "a colour image";
}

// The current page's shape, and why it is not a greyscale page this
// reader takes (empty when it is).
SbString
readShape(TIFF * tiff, PageShape & shape)
{
  SbString problem;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_IMAGEWIDTH, &shape.width);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_IMAGELENGTH, &shape.height);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &shape.bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &shape.samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &shape.format);
  if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &shape.photometric)) {
    shape.photometric = PHOTOMETRIC_MINISBLACK;
  }
  const bool grey = shape.photometric == PHOTOMETRIC_MINISBLACK ||
    shape.photometric == PHOTOMETRIC_MINISWHITE;
  if (shape.samples != 1 || !grey) {
    return problem.sprintf("%s (%u samples per pixel): only greyscale stacks, one sample "
                           "per pixel, are read", colourKind(shape.photometric),
                           unsigned(shape.samples));
  }
  FileValueType type;
  if (!valueType(shape, type)) {
    return problem.sprintf("%u-bit samples (sample format %u) are not read: 8, 16 or 32-bit "
                           "integers and 32 or 64-bit floats are", unsigned(shape.bits),
                           unsigned(shape.format));
  }
  if (shape.width < 1 || shape.width > MAX_DIMENSION || shape.height < 1 ||
      shape.height > MAX_DIMENSION) {
    return problem.sprintf("%ux%u pixels (each side must be 1 to %u)", shape.width,
                           shape.height, MAX_DIMENSION);
  }
  return problem;
}

// --- pixels ----------------------------------------------------------------

bool
readStrips(TIFF * tiff, const PageShape & shape, uint8_t * layer)
{
  const size_t rowbytes = size_t(shape.width) * shape.bytes();
  const uint64_t linesize = TIFFScanlineSize64(tiff);
  if (linesize < rowbytes) return false;
  std::vector<uint8_t> line(static_cast<size_t>(linesize));
  for (uint32_t row = 0; row < shape.height; row++) {
    if (TIFFReadScanline(tiff, line.data(), row, 0) < 0) return false;
    memcpy(layer + row * rowbytes, line.data(), rowbytes);
  }
  return true;
}

bool
readTiles(TIFF * tiff, const PageShape & shape, uint8_t * layer)
{
  uint32_t tilewidth = 0, tileheight = 0;
  TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tilewidth);
  TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileheight);
  const uint64_t tilebytes = TIFFTileSize64(tiff);
  const size_t bytes = shape.bytes();
  if (tilewidth == 0 || tileheight == 0 ||
      tilebytes < uint64_t(tilewidth) * tileheight * bytes ||
      tilebytes > uint64_t(MAX_LIBTIFF_ALLOCATION)) {
    return false;
  }
  std::vector<uint8_t> tile(static_cast<size_t>(tilebytes));
  const size_t rowbytes = size_t(shape.width) * bytes;
  for (uint32_t y = 0; y < shape.height; y += tileheight) {
    for (uint32_t x = 0; x < shape.width; x += tilewidth) {
      if (TIFFReadTile(tiff, tile.data(), x, y, 0, 0) < 0) return false;
      const uint32_t rows = std::min(tileheight, shape.height - y);
      const size_t width = size_t(std::min(tilewidth, shape.width - x)) * bytes;
      for (uint32_t r = 0; r < rows; r++) {
        memcpy(layer + (y + r) * rowbytes + x * bytes,
               tile.data() + size_t(r) * tilewidth * bytes, width);
      }
    }
  }
  return true;
}

// The current page into layer; posts libtiff's cause.
bool
readPage(const char * path, const TiffFile & file, unsigned int page,
         const PageShape & shape, uint8_t * layer)
{
  const bool read = TIFFIsTiled(file.tiff) ? readTiles(file.tiff, shape, layer)
                                           : readStrips(file.tiff, shape, layer);
  if (read && file.error.empty()) return true;
  SoDebugError::post(SOURCE, "'%s': page %u: libtiff: %s", path, page + 1,
                     file.error.empty() ? "its pixels could not be read" : file.error.c_str());
  return false;
}

// --- spacing ---------------------------------------------------------------

// Millimetres per unit of an ImageJ unit= (0 for none known).
double
imagejUnit(const std::string & unit)
{
  static const struct { const char * name; double mm; } units[] = {
    { "micron", 0.001 }, { "um", 0.001 }, { "\xb5m", 0.001 }, { "\xc2\xb5m", 0.001 },
    { "nm", 1e-6 }, { "mm", 1.0 }, { "cm", 10.0 }, { "m", 1000.0 }, { "meter", 1000.0 },
    { "inch", 25.4 },
  };
  for (const auto & u : units) {
    if (unit == u.name) return u.mm;
  }
  return 0.0;
}

// The value of key= on a line of an ImageJ description, or "".
std::string
imagejValue(const std::string & description, const char * key)
{
  const std::string prefix = std::string(key) + "=";
  size_t at = 0;
  while (at < description.size()) {
    const size_t end = std::min(description.find('\n', at), description.size());
    if (description.compare(at, prefix.size(), prefix) == 0) {
      return description.substr(at + prefix.size(), end - at - prefix.size());
    }
    at = end + 1;
  }
  return "";
}

struct StackSpacing {
  double x = 1.0, y = 1.0, z = 1.0;
  bool across = false;  // from the resolution tags
  bool between = false; // from ImageJ's spacing=
};

bool
usable(double value)
{
  return std::isfinite(value) && value > 0.0 && value < 1e30;
}

// The first page's spacing, in mm where the unit is known.
StackSpacing
readSpacing(TIFF * tiff)
{
  StackSpacing spacing;
  const char * text = NULL;
  std::string description;
  if (TIFFGetField(tiff, TIFFTAG_IMAGEDESCRIPTION, &text) && text) description = text;
  const bool imagej = description.compare(0, 7, "ImageJ=") == 0;
  uint16_t unit = RESUNIT_NONE;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
  // Pixels per unit of no unit are an aspect, no spacing: writers put
  // 1 by 1 there.
  double mm = unit == RESUNIT_INCH ? 25.4 : unit == RESUNIT_CENTIMETER ? 10.0 : 0.0;
  if (imagej && imagejUnit(imagejValue(description, "unit")) > 0.0) {
    mm = imagejUnit(imagejValue(description, "unit"));
  }
  float xres = 0.0f, yres = 0.0f;
  if (mm > 0.0 && TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &xres) &&
      TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &yres) && usable(xres) && usable(yres) &&
      usable(mm / xres) && usable(mm / yres)) {
    spacing.x = mm / xres;
    spacing.y = mm / yres;
    spacing.across = true;
  }
  const double between = imagej ? strtod(imagejValue(description, "spacing").c_str(), NULL) : 0.0;
  if (imagej && mm == 0.0) mm = 1.0; // ImageJ's unit is "pixel"
  if (usable(between * mm)) {
    spacing.z = between * mm;
    spacing.between = true;
    if (!spacing.across) spacing.x = spacing.y = mm;
  }
  return spacing;
}

// What the file gave, completed with one warning.
SbVec3f
completeSpacing(const char * path, StackSpacing spacing)
{
  if (!spacing.across && !spacing.between) {
    SoDebugError::postWarning(SOURCE, "'%s': no spacing in the file (resolution tags or "
                              "ImageJ's spacing=): taking 1", path);
  }
  else if (!spacing.between) {
    SoDebugError::postWarning(SOURCE, "'%s': no spacing between pages (ImageJ's spacing=): "
                              "taking the pixels' width, %g mm", path, spacing.x);
    spacing.z = spacing.x;
  }
  return SbVec3f(float(spacing.x), float(spacing.y), float(spacing.z));
}

// --- a folder of numbered pages --------------------------------------------

bool
hasTiffName(const char * name)
{
  return PyxReaderUtil::hasSuffix(name, ".tif") || PyxReaderUtil::hasSuffix(name, ".tiff");
}

bool
startsLikeTiff(const unsigned char * bytes, size_t size)
{
  return size >= 4 && (memcmp(bytes, "II*\0", 4) == 0 || memcmp(bytes, "MM\0*", 4) == 0 ||
                       memcmp(bytes, "II+\0", 4) == 0 || memcmp(bytes, "MM\0+", 4) == 0);
}

bool
fileStartsLikeTiff(const std::string & path)
{
  PyxOpenFile opened(path.c_str());
  unsigned char bytes[4];
  return opened.isOpen() && read(opened.descriptor(), bytes, 4) == 4 &&
    startsLikeTiff(bytes, 4);
}

struct NumberedFile {
  unsigned long long number;
  std::string name;
  bool operator<(const NumberedFile & other) const { return number < other.number; }
};

// The last run of digits in name; false without one.
bool
lastNumber(const std::string & name, unsigned long long & number)
{
  const size_t end = name.find_last_of("0123456789");
  if (end == std::string::npos) return false;
  size_t start = end;
  while (start > 0 && isdigit((unsigned char)name[start - 1])) start--;
  if (end - start > 18) return false;
  number = strtoull(name.substr(start, end - start + 1).c_str(), NULL, 10);
  return true;
}

// The folder's TIFF files in the order of their numbers; posts the
// error.
bool
numberedFiles(const char * folder, std::vector<NumberedFile> & files)
{
  PyxFolderEntries entries(folder);
  if (!entries.isOpen()) {
    SoDebugError::post(SOURCE, "couldn't open the folder '%s': %s", folder, strerror(errno));
    return false;
  }
  bool ok = true;
  for (int looked = 0; ok && looked < MAX_FOLDER_ENTRIES; looked++) {
    const char * name = entries.next();
    if (!name) break;
    if (name[0] == '.' || !hasTiffName(name)) continue;
    NumberedFile file;
    file.name = name;
    if (!lastNumber(file.name, file.number)) {
      SoDebugError::post(SOURCE, "'%s': '%s' has no number: a folder's TIFF files are its "
                         "pages in the order of the numbers in their names", folder,
                         name);
      ok = false;
    }
    files.push_back(file);
  }
  if (!ok) return false;
  std::sort(files.begin(), files.end());
  for (size_t i = 1; i < files.size(); i++) {
    if (files[i].number == files[i - 1].number) {
      SoDebugError::post(SOURCE, "'%s': '%s' and '%s' have the same number", folder,
                         files[i - 1].name.c_str(), files[i].name.c_str());
      return false;
    }
  }
  if (files.empty()) {
    SoDebugError::post(SOURCE, "'%s': no TIFF files (*.tif, *.tiff) in the folder", folder);
    return false;
  }
  if (files.size() > MAX_DIMENSION) {
    SoDebugError::post(SOURCE, "'%s': %llu TIFF files, more than %u pages", folder,
                       (unsigned long long)files.size(), MAX_DIMENSION);
    return false;
  }
  return true;
}

// --- the stack -------------------------------------------------------------

// The pages read so far, and what they must all be like.
struct Stack {
  PageShape shape;
  StackSpacing spacing;
  unsigned int pages = 0;
  std::vector<uint8_t> values;
};

// The current page of file, page number page of the stack: its shape
// checked against the first page's (which it sets), then its pixels.
bool
addPage(const char * path, const TiffFile & file, unsigned int page, Stack & stack)
{
  PageShape shape;
  const SbString problem = readShape(file.tiff, shape);
  if (problem.getLength() > 0) {
    SoDebugError::post(SOURCE, "'%s': page %u is %s", path, page + 1, problem.getString());
    return false;
  }
  if (page == 0) {
    stack.shape = shape;
    stack.spacing = readSpacing(file.tiff);
    stack.values.resize(size_t(stack.pages) * shape.layerBytes());
  }
  else if (!(shape == stack.shape)) {
    SoDebugError::post(SOURCE, "'%s': page %u is %ux%u of %u bits, the first page %ux%u of "
                       "%u bits: the pages of a stack are alike", path, page + 1,
                       shape.width, shape.height, unsigned(shape.bits), stack.shape.width,
                       stack.shape.height, unsigned(stack.shape.bits));
    return false;
  }
  return readPage(path, file, page, shape, stack.values.data() + page * shape.layerBytes());
}

// The pages' bytes fit what the files can hold; posts the error.
bool
checkStackSize(const char * path, uint64_t filebytes, const TiffFile & first,
               unsigned int pages)
{
  PageShape shape;
  const SbString problem = readShape(first.tiff, shape);
  if (problem.getLength() > 0) {
    SoDebugError::post(SOURCE, "'%s': page 1 is %s", path, problem.getString());
    return false;
  }
  const uint64_t needed = uint64_t(shape.layerBytes()) * pages;
  if (needed > filebytes * MAX_COMPRESSION_RATIO) {
    SoDebugError::post(SOURCE, "'%s': %u pages of %ux%u %u-bit pixels need %llu bytes, more "
                       "than %llu bytes of files can hold", path, pages, shape.width,
                       shape.height, unsigned(shape.bits), (unsigned long long)needed,
                       (unsigned long long)filebytes);
    return false;
  }
  return true;
}

bool
readMultiPageFile(const char * path, Stack & stack)
{
  TiffFile file(path);
  if (!file.check(path)) return false;
  const tdir_t pages = TIFFNumberOfDirectories(file.tiff);
  if (!file.error.empty() || pages < 1 || pages > MAX_DIMENSION) {
    SoDebugError::post(SOURCE, "'%s': %u pages%s%s", path, unsigned(pages),
                       file.error.empty() ? " (must be 1 to 32766)" : "; libtiff: ",
                       file.error.c_str());
    return false;
  }
  stack.pages = pages;
  if (!checkStackSize(path, file.size, file, pages)) return false;
  for (tdir_t page = 0; page < pages; page++) {
    if (!TIFFSetDirectory(file.tiff, page)) {
      SoDebugError::post(SOURCE, "'%s': page %u: libtiff: %s", path, unsigned(page) + 1,
                         file.error.empty() ? "couldn't read its directory" : file.error.c_str());
      return false;
    }
    if (!addPage(path, file, page, stack)) return false;
  }
  return true;
}

// Each file one page of the stack, in the order of their numbers.
bool
readNumberedFolder(const char * folder, Stack & stack)
{
  std::vector<NumberedFile> files;
  if (!numberedFiles(folder, files)) return false;
  stack.pages = unsigned(files.size());
  for (unsigned int page = 0; page < stack.pages; page++) {
    const std::string path = std::string(folder) + "/" + files[page].name;
    TiffFile file(path.c_str());
    if (!file.check(path.c_str())) return false;
    const tdir_t pages = TIFFNumberOfDirectories(file.tiff);
    if (pages != 1) {
      SoDebugError::post(SOURCE, "'%s': holds %u pages; each file of a folder is one page",
                         path.c_str(), unsigned(pages));
      return false;
    }
    // The first file's size stands for each file's.
    if (page == 0 && !checkStackSize(path.c_str(), file.size * stack.pages, file, stack.pages)) {
      return false;
    }
    if (!addPage(path.c_str(), file, page, stack)) return false;
  }
  return true;
}

} // namespace

SbBool
SoVRTiffFileReader::holdsTiffFiles(const char * folder)
{
  PyxFolderEntries entries(folder);
  bool found = false;
  for (int looked = 0; !found && looked < MAX_FOLDER_ENTRIES; looked++) {
    const char * name = entries.next();
    if (!name) break;
    if (name[0] == '.' || !hasTiffName(name)) continue;
    found = fileStartsLikeTiff(std::string(folder) + "/" + name);
  }
  return found;
}

SoVRTiffFileReader::SoVRTiffFileReader(void)
{
}

SoVRTiffFileReader::~SoVRTiffFileReader()
{
}

const char *
SoVRTiffFileReader::errorSource(void) const
{
  return SOURCE;
}

SbBool
SoVRTiffFileReader::readsFolders(void) const
{
  return TRUE;
}

SbBool
SoVRTiffFileReader::readFile(const char * path)
{
  Stack stack;
  try {
    if (!(PyxReaderUtil::isFolder(path) ? readNumberedFolder(path, stack) : readMultiPageFile(path, stack))) {
      return FALSE;
    }
  }
  catch (const std::bad_alloc &) {
    SoDebugError::post(SOURCE, "'%s': couldn't allocate the memory for %u pages", path,
                       stack.pages);
    return FALSE;
  }
  // Every page's shape passed valueType when it was read: this cannot fail.
  FileValueType type = UINT8;
  valueType(stack.shape, type);
  const SbVec3s dims = SbVec3s(short(stack.shape.width), short(stack.shape.height),
                               short(stack.pages));
  if (!this->takeValues(path, stack.values.data(), type, dims, 1.0, 0.0)) return FALSE;
  this->setGeometry(path, completeSpacing(path, stack.spacing), NULL);
  this->setFormatName(stack.shape.photometric == PHOTOMETRIC_MINISWHITE
                      ? "TIFF (white is zero)" : "TIFF");
  this->setAxisNames("column", "row", "page");
  return TRUE;
}

// --- the format's row ------------------------------------------------------

namespace {

const char * const TIFF_SUFFIXES[] = { ".tif", ".tiff", ".btf", ".tf8", NULL };

bool
probeTiff(const PyxFileStart & start)
{
  if (start.folder) return SoVRTiffFileReader::holdsTiffFiles(start.path);
  return startsLikeTiff(start.bytes, start.size);
}

} // namespace

extern const PyxVolumeFormat PyxTiffFormat = {
  "TIFF", "tiff", TIFF_SUFFIXES, "numbered single-page TIFF files", probeTiff,
  PyxVolumeFileFormat::create<SoVRTiffFileReader>
};
