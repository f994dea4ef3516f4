/*!
  \class SoVRNrrdFileReader SoVRNrrdFileReader.h DarezoZid/readers/SoVRNrrdFileReader.h
  \brief Reads NRRD volumes through teem.

  teem's nrrd library reads the header (NRRD0001 to NRRD0005, attached
  or detached data, every encoding and byte order it knows) and the
  values. This class first reads the header alone, checks the sizes
  against the bytes the data files hold (for compressed data: the most
  a deflate stream can expand to) and only then lets teem allocate and
  read; the values go to SoVRMedicalFileReader, which maps them into 8
  or 16 bits (see there).

  A volume has two or three axes, all spatial (kinds "space", "domain"
  or none). Spacing: the length of each axis's space direction, or its
  "spacings" entry. Orientation: the space directions and the space
  origin (the first sample's centre), when the space is a patient one
  (right-anterior-superior, left-anterior-superior,
  left-posterior-superior); "spacings" alone gives none.
*/

#include <DarezoZid/readers/SoVRNrrdFileReader.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include <Inventor/errors/SoDebugError.h>

#include "DarezoZid/readers/PyxVolumeFileFormat.h"

#include <teem/nrrd.h>

#include "DarezoZid/readers/PyxOpenFile.h"

namespace {

const char * const SOURCE = "SoVRNrrdFileReader::setUserData";

// A deflate (or bzip2) stream of n bytes is taken to hold at most this
// many times n bytes; ASCII text holds at most one value per 2 bytes.
const uint64_t MAX_COMPRESSION_RATIO = 1032;

class NrrdHolder {
public:
  NrrdHolder(void) : nrrd(nrrdNew()), io(nrrdIoStateNew()) {}
  ~NrrdHolder()
  {
    nrrdNuke(this->nrrd);
    nrrdIoStateNix(this->io);
  }
  Nrrd * nrrd;
  NrrdIoState * io;
};

// The cause teem found: the innermost line of its biff text, without
// the "[nrrd] " key and the name of teem's function that found it
// ("_nrrdReadNrrdParse_encoding: "), which tells a user nothing.
std::string
teemError(void)
{
  char * text = biffGetDone(NRRD);
  std::string message = text ? text : "unknown error";
  free(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
    message.pop_back();
  }
  const size_t newline = message.rfind('\n');
  if (newline != std::string::npos) message.erase(0, newline + 1);
  const size_t key = message.find("] ");
  if (message.compare(0, 1, "[") == 0 && key != std::string::npos) message.erase(0, key + 2);
  const size_t function = message.find(": ");
  const bool named = function != std::string::npos && function > 0 &&
    std::all_of(message.begin(), message.begin() + long(function),
                [](char c) { return isalnum((unsigned char)c) || c == '_'; });
  if (named) message.erase(0, function + 2);
  return message;
}

void
quietLibrary(void)
{
  nrrdStateVerboseIO = 0;
}

// teem formats its error messages, which quote header lines and file
// names, into a fixed buffer of 1025 bytes on the stack without a
// bound: a longer line or name overruns it. Both are kept well below
// that before teem sees the file.
const size_t MAX_HEADER_LINE = 400;
const size_t MAX_PATH_IN_MESSAGES = 400;
// Headers are scanned up to their blank line, or this far.
const size_t MAX_HEADER_SCAN = 1 << 20;

// teem refuses the per-axis kinds and centers before the dimension is
// known, but loses the memory it took for parsing them: such a header
// is refused here first, with teem's cause. A field line is "name: ",
// its name in any case; comments and "key:=value" pairs are no fields.
bool
checkFieldOrder(const char * path, const char * text, unsigned int line, bool & dimensionseen)
{
  if (text[0] == '#' || strstr(text, ":=")) return true;
  const char * colon = strchr(text, ':');
  if (!colon || (colon[1] != ' ' && colon[1] != '\0')) return true;
  const std::string name(text, colon);
  if (strcasecmp(name.c_str(), "dimension") == 0) dimensionseen = true;
  if (dimensionseen) return true;
  for (const char * perAxis : { "kinds", "centers", "centerings" }) {
    if (strcasecmp(name.c_str(), perAxis) == 0) {
      SoDebugError::post(SOURCE, "'%s': header line %u gives the %s before the "
                         "dimension", path, line, perAxis);
      return false;
    }
  }
  return true;
}

// teem reads the sizes unsigned and calls a negative one zero: the
// size is told as the header gives it.
bool
checkSizes(const char * path, const char * text, unsigned int line)
{
  if (strncasecmp(text, "sizes:", 6) != 0) return true;
  const char * negative = strchr(text + 6, '-');
  if (!negative) return true;
  const size_t length = strcspn(negative, " \t");
  SoDebugError::post(SOURCE, "'%s': header line %u gives the size %.*s (a size must be at least 1)",
                     path, line, int(length), negative);
  return false;
}

bool
checkHeaderLine(const char * path, const char * text, unsigned int line, bool & dimensionseen)
{
  return checkFieldOrder(path, text, line, dimensionseen) && checkSizes(path, text, line);
}

bool
regularFileSize(const char * path, const char * name, uint64_t & size)
{
  const PyxOpenFile file(name);
  if (file.kind()) {
    SoDebugError::post(SOURCE, "'%s': its data file '%s' is %s, not a regular file",
                       path, name, file.kind());
    return false;
  }
  if (!file.isOpen()) {
    SoDebugError::post(SOURCE, "'%s': couldn't open its data file '%s': %s",
                       path, name, strerror(file.error()));
    return false;
  }
  size = file.size();
  return true;
}

// The data files a header names, as teem opens them: its "data file"
// (or "datafile") field holds one name, a numbered pattern ("fmt min
// max step [subdim]"), or LIST, and then the lines after it are the
// names. teem opens them while it reads the header, before any size
// can be checked, and would wait forever on a FIFO.
class DataFileNames {
public:
  // Takes the header line text, the field or, after LIST, a name.
  void note(const char * text)
  {
    if (this->listed) {
      this->names.push_back(text);
      return;
    }
    for (const char * field : { "data file: ", "datafile: " }) {
      if (strncasecmp(text, field, strlen(field)) != 0) continue;
      const std::string value = text + strlen(field);
      if (value == "LIST" || value.compare(0, 5, "LIST ") == 0) this->listed = true;
      else if (value.find('%') != std::string::npos) this->pattern = value;
      else this->names.push_back(value);
    }
  }
  // Whether each is a regular file; one error for the first that is not.
  bool check(const char * path) const
  {
    std::vector<std::string> all = this->names;
    if (!this->pattern.empty() && !this->expandPattern(path, all)) return false;
    const char * slash = strrchr(path, '/');
    const std::string folder = slash ? std::string(path, slash + 1) : std::string();
    for (const std::string & name : all) {
      const std::string file = name[0] == '/' ? name : folder + name;
      uint64_t size;
      if (!regularFileSize(path, file.c_str(), size)) return false;
    }
    return true;
  }

private:
  // The names of a numbered pattern, whose format must hold one integer
  // conversion; no volume is made of more files than it has slices.
  bool expandPattern(const char * path, std::vector<std::string> & all) const
  {
    char format[MAX_HEADER_LINE + 1];
    long first, last, step;
    const bool parsed = sscanf(this->pattern.c_str(), "%400s %ld %ld %ld", format, &first,
                               &last, &step) == 4;
    const char * conversion = parsed ? strchr(format, '%') : NULL;
    size_t width = conversion ? strspn(conversion + 1, "0123456789") : 0;
    const bool single = conversion && width <= 3 && strchr("diu", conversion[1 + width]) &&
      conversion[1 + width] != '\0' && !strchr(conversion + 1, '%');
    const long count = step == 0 ? 0 : (last - first) / step + 1;
    if (!single || step == 0 || count < 1 || count > 32767 ||
        strlen(format) > MAX_PATH_IN_MESSAGES) {
      SoDebugError::post(SOURCE, "'%s': its data file pattern '%s' is not a format "
                         "with one integer and a range of at most 32767 files", path,
                         this->pattern.c_str());
      return false;
    }
    char name[MAX_HEADER_LINE + 32];
    for (long i = 0; i < count; i++) {
      snprintf(name, sizeof(name), format, int(first + i * step));
      all.push_back(name);
    }
    return true;
  }

  std::vector<std::string> names;
  std::string pattern;
  bool listed = false;
};

// The NRRD magic, header lines and a path teem can quote, and the data
// files it names.
bool
checkHeaderLines(const char * path)
{
  if (strlen(path) > MAX_PATH_IN_MESSAGES) {
    SoDebugError::post(SOURCE, "'%s': a path longer than %u characters is not "
                       "read", path, unsigned(MAX_PATH_IN_MESSAGES));
    return false;
  }
  PyxOpenFile opened(path);
  if (opened.kind()) {
    SoDebugError::post(SOURCE, "'%s' is %s, not a regular file; it is not read", path,
                       opened.kind());
    return false;
  }
  FILE * file = opened.isOpen() ? fdopen(opened.descriptor(), "rb") : NULL;
  if (!file) {
    SoDebugError::post(SOURCE, "couldn't open '%s': %s", path,
                       strerror(opened.isOpen() ? errno : opened.error()));
    return false;
  }
  opened.release();
  // teem would try its other formats (PNM, PNG, VTK, text) on anything
  // else, and leaks on some of them.
  char magic[9] = { 0 };
  if (fread(magic, 1, sizeof(magic), file) != sizeof(magic) ||
      memcmp(magic, "NRRD000", 7) != 0 || magic[7] < '1' || magic[7] > '5' ||
      (magic[8] != '\n' && magic[8] != '\r')) {
    SoDebugError::post(SOURCE, "'%s' is not a NRRD file (its first line is not "
                       "the magic NRRD0001 to NRRD0005)", path);
    fclose(file);
    return false;
  }
  rewind(file);
  char text[MAX_HEADER_LINE + 1];
  size_t linelength = 0, line = 1;
  bool dimensionseen = false;
  bool ok = true;
  DataFileNames datafiles;
  for (size_t scanned = 0; scanned < MAX_HEADER_SCAN && ok; scanned++) {
    const int c = fgetc(file);
    if (c == EOF) break;
    if (c == '\r') continue;
    // teem reads a line up to its first NUL, so a guard reading the
    // whole line would judge other text than teem does.
    if (c == '\0') {
      SoDebugError::post(SOURCE, "'%s': header line %u holds a NUL byte", path,
                         unsigned(line));
      ok = false;
      break;
    }
    if (c == '\n') {
      if (linelength == 0) break; // the blank line that ends the header
      text[linelength] = '\0';
      ok = checkHeaderLine(path, text, unsigned(line), dimensionseen);
      datafiles.note(text);
      linelength = 0;
      line++;
      continue;
    }
    if (linelength == MAX_HEADER_LINE) {
      SoDebugError::post(SOURCE, "'%s': header line %u is longer than %u "
                         "characters", path, unsigned(line), unsigned(MAX_HEADER_LINE));
      ok = false;
      break;
    }
    text[linelength++] = char(c);
  }
  fclose(file);
  // A last line the file ends in, without its newline.
  if (ok && linelength > 0) {
    text[linelength] = '\0';
    ok = checkHeaderLine(path, text, unsigned(line), dimensionseen);
    datafiles.note(text);
  }
  return ok && datafiles.check(path);
}

bool
fileValueType(int type, SoVRMedicalFileReader::FileValueType & out)
{
  typedef SoVRMedicalFileReader FR;
  switch (type) {
  case nrrdTypeChar: out = FR::INT8; return true;
  case nrrdTypeUChar: out = FR::UINT8; return true;
  case nrrdTypeShort: out = FR::INT16; return true;
  case nrrdTypeUShort: out = FR::UINT16; return true;
  case nrrdTypeInt: out = FR::INT32; return true;
  case nrrdTypeUInt: out = FR::UINT32; return true;
  case nrrdTypeLLong: out = FR::INT64; return true;
  case nrrdTypeULLong: out = FR::UINT64; return true;
  case nrrdTypeFloat: out = FR::FLOAT32; return true;
  case nrrdTypeDouble: out = FR::FLOAT64; return true;
  }
  return false;
}

bool
spatialKind(int kind)
{
  return kind == nrrdKindUnknown || kind == nrrdKindDomain || kind == nrrdKindSpace;
}

// The path of a detached data file: relative names are relative to the
// header's folder.
std::string
dataFilePath(const NrrdIoState * io, const char * name)
{
  if (name[0] == '/' || !io->path || !io->path[0]) return name;
  return std::string(io->path) + "/" + name;
}

// The most bytes of values the file's data can decode to. Data files
// given by a numbered pattern are not looked at: teem checks what it
// reads from them.
bool
valueBytesAvailable(const char * path, const NrrdIoState * io, uint64_t & available)
{
  uint64_t stored = 0;
  if (io->dataFNFormat) {
    available = UINT64_MAX;
    return true;
  }
  if (io->dataFNArr->len == 0) {
    if (!regularFileSize(path, path, stored)) return false;
  }
  for (unsigned int i = 0; i < io->dataFNArr->len; i++) {
    const char * name = io->dataFN[i];
    if (strcmp(name, "-") == 0) {
      SoDebugError::post(SOURCE, "'%s': data from standard input are not read", path);
      return false;
    }
    uint64_t size;
    if (!regularFileSize(path, dataFilePath(io, name).c_str(), size)) return false;
    stored += size;
  }
  const NrrdEncoding * encoding = io->encoding;
  if (encoding == nrrdEncodingRaw) available = stored;
  else if (encoding == nrrdEncodingAscii) available = stored * 4;
  else if (encoding->isCompression) available = stored * MAX_COMPRESSION_RATIO;
  else available = stored;
  return true;
}

// The byte after an attached header's blank line, or 0 when there is
// none within the first MiB.
uint64_t
attachedDataOffset(const char * path)
{
  PyxOpenFile opened(path);
  FILE * file = opened.isOpen() ? fdopen(opened.descriptor(), "rb") : NULL;
  if (!file) return 0;
  opened.release();
  const uint64_t LONGEST_HEADER = 1 << 20;
  uint64_t offset = 0;
  int previous = 0, c;
  while (offset < LONGEST_HEADER && (c = fgetc(file)) != EOF) {
    offset++;
    if (c == '\r') continue;
    if (c == '\n' && previous == '\n') break;
    previous = c;
  }
  const bool found = c == '\n' && previous == '\n';
  fclose(file);
  return found ? offset : 0;
}

// Where raw values lie: one data file (or the header's own) with no
// lines or bytes to skip. False when they are not so stored.
bool
rawValues(const char * path, const NrrdIoState * io, const Nrrd * nrrd,
          SoVRMedicalFileReader::StoredValues & stored)
{
  if (io->encoding != nrrdEncodingRaw || io->dataFNFormat || io->dataFNArr->len > 1 ||
      io->lineSkip != 0 || io->byteSkip != 0) {
    return false;
  }
  if (io->dataFNArr->len == 1) {
    stored.datafile = dataFilePath(io, io->dataFN[0]).c_str();
    stored.offset = 0;
  }
  else {
    stored.datafile = path;
    stored.offset = attachedDataOffset(path);
    if (stored.offset == 0) return false;
  }
  stored.swapped = nrrdTypeSize[nrrd->type] > 1 && io->endian != airMyEndian();
  return true;
}

// nrrdLoad(), but reading the header (and attached data) from a file
// opened here and judged a regular one, so that its name cannot be
// swapped for a FIFO under teem. Detached data files are found, as
// nrrdLoad finds them, in the header's folder. One error when it fails.
bool
loadOpened(const char * path, NrrdHolder & holder)
{
  PyxOpenFile opened(path);
  FILE * file = opened.isOpen() ? fdopen(opened.descriptor(), "rb") : NULL;
  if (!file) {
    SoDebugError::post(SOURCE, "couldn't open '%s': %s", path,
                       opened.kind() ? opened.kind() : strerror(opened.error()));
    return false;
  }
  opened.release();
  const char * slash = strrchr(path, '/');
  airFree(holder.io->path);
  holder.io->path = airStrdup(slash ? std::string(path, slash).c_str() : "");
  const int status = nrrdRead(holder.nrrd, file, holder.io);
  fclose(file);
  if (status != 0) {
    SoDebugError::post(SOURCE, "'%s': %s", path, teemError().c_str());
    return false;
  }
  return true;
}

// Directions in the patient frame (RAS+) from a patient space.
bool
patientFrameSigns(int space, SbVec3f & signs)
{
  switch (space) {
  case nrrdSpaceRightAnteriorSuperior:
  case nrrdSpaceRightAnteriorSuperiorTime: signs.setValue(1, 1, 1); return true;
  case nrrdSpaceLeftAnteriorSuperior:
  case nrrdSpaceLeftAnteriorSuperiorTime: signs.setValue(-1, 1, 1); return true;
  case nrrdSpaceLeftPosteriorSuperior:
  case nrrdSpaceLeftPosteriorSuperiorTime: signs.setValue(-1, -1, 1); return true;
  }
  return false;
}

// Spacing and, in a patient space, the axis directions and the origin
// (RAS+; the origin (0, 0, 0) where the header gives none). A 2-D
// image's third axis is its normal, 1 mm deep.
bool
axisGeometry(const Nrrd * nrrd, SbVec3f & spacing, SbVec3f directions[3], SbVec3f & origin)
{
  SbVec3f signs(1, 1, 1);
  bool oriented = patientFrameSigns(nrrd->space, signs) && nrrd->spaceDim == 3;
  spacing.setValue(1, 1, 1);
  for (unsigned int axis = 0; axis < nrrd->dim; axis++) {
    double length = AIR_NAN;
    double vector[NRRD_SPACE_DIM_MAX];
    const int status = nrrdSpacingCalculate(nrrd, axis, &length, vector);
    spacing[axis] = float(length);
    if (status != nrrdSpacingStatusDirection) {
      oriented = false;
      continue;
    }
    for (int world = 0; world < 3; world++) {
      directions[axis][world] = float(vector[world]) * signs[world];
    }
  }
  if (nrrd->dim == 2) directions[2] = directions[0].cross(directions[1]);
  origin.setValue(0, 0, 0);
  for (int world = 0; oriented && world < 3; world++) {
    const double position = nrrd->spaceOrigin[world];
    if (std::isfinite(position)) origin[world] = float(position) * signs[world];
  }
  return oriented;
}

} // namespace

SoVRNrrdFileReader::SoVRNrrdFileReader(void)
{
}

SoVRNrrdFileReader::~SoVRNrrdFileReader()
{
}

const char *
SoVRNrrdFileReader::errorSource(void) const
{
  return SOURCE;
}

SbBool
SoVRNrrdFileReader::readFile(const char * path)
{
  quietLibrary();
  if (!checkHeaderLines(path)) return FALSE;
  NrrdHolder header;
  header.io->skipData = AIR_TRUE;
  if (!loadOpened(path, header)) return FALSE;
  const Nrrd * nrrd = header.nrrd;
  if (header.io->format != nrrdFormatNRRD) {
    SoDebugError::post(SOURCE, "'%s' is not a NRRD file", path);
    return FALSE;
  }
  if (nrrd->dim < 2 || nrrd->dim > 3) {
    SoDebugError::post(SOURCE, "'%s': %u axes; a volume has 2 or 3", path, nrrd->dim);
    return FALSE;
  }
  FileValueType type;
  if (!fileValueType(nrrd->type, type)) {
    SoDebugError::post(SOURCE, "'%s': unsupported type '%s'", path,
                       airEnumStr(nrrdType, nrrd->type));
    return FALSE;
  }
  int64_t dims[3] = { 1, 1, 1 };
  for (unsigned int axis = 0; axis < nrrd->dim; axis++) {
    if (!spatialKind(nrrd->axis[axis].kind)) {
      SoDebugError::post(SOURCE, "'%s': axis %u is of kind '%s', not spatial",
                         path, axis, airEnumStr(nrrdKind, nrrd->axis[axis].kind));
      return FALSE;
    }
    const size_t size = nrrd->axis[axis].size;
    dims[axis] = size > size_t(INT64_MAX) ? INT64_MAX : int64_t(size);
  }
  uint64_t available;
  if (!valueBytesAvailable(path, header.io, available)) return FALSE;
  if (!this->checkVolumeSize(path, dims, unsigned(nrrdTypeSize[nrrd->type]),
                             available)) {
    return FALSE;
  }

  const SbVec3s size = SbVec3s(short(dims[0]), short(dims[1]), short(dims[2]));
  if (this->readsHeaderOnly()) {
    StoredValues stored;
    if (!rawValues(path, header.io, nrrd, stored)) return FALSE;
    stored.type = type;
    this->setStoredValues(stored);
    if (!this->takeValues(path, NULL, type, size, 1.0, 0.0)) return FALSE;
  }
  else {
    NrrdHolder data;
    if (!loadOpened(path, data)) return FALSE;
    if (data.nrrd->type != nrrd->type || nrrdElementNumber(data.nrrd) !=
        size_t(dims[0] * dims[1] * dims[2])) {
      SoDebugError::post(SOURCE, "'%s' changed while it was read", path);
      return FALSE;
    }
    if (!this->takeValues(path, data.nrrd->data, type, size, 1.0, 0.0)) return FALSE;
  }

  this->setFormatName("NRRD");
  SbVec3f spacing, origin;
  SbVec3f directions[3];
  const bool oriented = axisGeometry(nrrd, spacing, directions, origin);
  this->setGeometry(path, spacing, oriented ? directions : NULL, oriented ? &origin : NULL);
  return TRUE;
}

// --- the format's row ------------------------------------------------------

namespace {

const char * const NRRD_SUFFIXES[] = { ".nrrd", ".nhdr", NULL };

bool
probeNrrd(const PyxFileStart & start)
{
  return start.hasAt(0, "NRRD000", 7);
}

} // namespace

extern const PyxVolumeFormat PyxNrrdFormat = {
  "NRRD", "nrrd", NRRD_SUFFIXES, NULL, probeNrrd,
  PyxVolumeFileFormat::create<SoVRNrrdFileReader>
};
