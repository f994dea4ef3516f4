/*!
  \class SoVRSegyFileReader SoVRSegyFileReader.h DarezoZid/readers/SoVRSegyFileReader.h
  \brief Reads post-stack 3D seismic cubes from SEG-Y files through segyio.

  A cube is a set of traces, each a column of samples, one per inline
  and crossline number (trace header bytes 189 and 193). The traces may
  come sorted by inline or by crossline, or in any other order: the
  volume is laid out by the numbers, x along the sorted inline numbers,
  y along the sorted crossline numbers and z down the samples, and the
  axes are named "inline", "crossline" and "sample". Every pair of an
  inline and a crossline number must have exactly one trace.

  Samples: IBM and IEEE 32-bit floats, and 8, 16 and 32-bit integers,
  big-endian, as the binary header's format code says; they become 8 or
  16-bit voxels by SoVRMedicalFileReader's rule (floats are mapped from
  their minimum to 0 and their maximum to 65535, reported by
  getValueMapping()). The binary header's sample count holds for every
  trace.

  Spacing: between inlines and between crosslines, the distance of the
  trace coordinates (CDP X and Y, bytes 181 and 185, scaled by bytes
  71-72) from the first to the last line of the first crossline or
  inline, divided by the lines between: the mean step, which an uneven
  survey also gives. Without usable coordinates (all the same, a single
  line, or given in degrees or seconds of arc) both are 1, with one
  warning. Down the traces, the sample interval (binary header, or
  the first trace header) in thousandths: milliseconds for time data,
  metres for depth in millimetres; without one, 1. Seismic cubes have
  no patient frame: no orientation is reported.

  Refused with one error: a file too short for its headers, a sample
  count outside 1 to 32766, a format code other than these, data after
  the headers that are not a whole number of traces, and traces that
  do not fill a regular grid of inlines and crosslines once each.
*/

#include <DarezoZid/readers/SoVRSegyFileReader.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include <Inventor/errors/SoDebugError.h>

#include <segyio/segy.h>

#include "DarezoZid/readers/PyxOpenFile.h"
#include "DarezoZid/readers/PyxVolumeFileFormat.h"

namespace {

const char * const SOURCE = "SoVRSegyFileReader::setUserData";
const int MAX_SAMPLES = 32766;
// 32766 inlines by 32766 crosslines, below INT_MAX: trace numbers fit
// segyio's int.
const int64_t MAX_TRACES = int64_t(32766) * 32766;

class SegyFile {
public:
  explicit SegyFile(const char * path) : file(segy_open(path, "rb")) {}
  ~SegyFile() { if (this->file) segy_close(this->file); }
  segy_file * file;
};

// Where the traces are and what they hold, from the binary header.
// Zeroed so that a layout left half-filled by a refused header holds no garbage.
struct TraceLayout {
  int samples = 0;
  int format = 0;
  long trace0 = 0;      // the first trace header's offset
  int databytes = 0;    // a trace's samples
  int64_t traces = 0;
  SoVRMedicalFileReader::FileValueType type = SoVRMedicalFileReader::UINT8;
  int valuebytes = 0;
};

bool
sampleType(int format, SoVRMedicalFileReader::FileValueType & type, int & bytes)
{
  typedef SoVRMedicalFileReader FR;
  switch (format) {
  case SEGY_IBM_FLOAT_4_BYTE:
  case SEGY_IEEE_FLOAT_4_BYTE: type = FR::FLOAT32; bytes = 4; return true;
  case SEGY_SIGNED_INTEGER_4_BYTE: type = FR::INT32; bytes = 4; return true;
  case SEGY_SIGNED_SHORT_2_BYTE: type = FR::INT16; bytes = 2; return true;
  case SEGY_SIGNED_CHAR_1_BYTE: type = FR::INT8; bytes = 1; return true;
  }
  return false;
}

// Why the binary header cannot describe traces that fill a file of
// filesize bytes; empty when it can. Posts nothing: the probe asks too.
SbString
layoutProblem(const char * binheader, uint64_t filesize, TraceLayout & layout)
{
  SbString problem;
  layout.samples = segy_samples(binheader);
  if (layout.samples < 1 || layout.samples > MAX_SAMPLES) {
    return problem.sprintf("%d samples per trace (must be 1 to %d)", layout.samples,
                           MAX_SAMPLES);
  }
  layout.format = segy_format(binheader);
  if (!sampleType(layout.format, layout.type, layout.valuebytes)) {
    return problem.sprintf("sample format code %d is not read (1 IBM float, 2, 3 "
                           "and 8 integers, 5 IEEE float)", layout.format);
  }
  layout.trace0 = segy_trace0(binheader);
  if (layout.trace0 < SEGY_TEXT_HEADER_SIZE + SEGY_BINARY_HEADER_SIZE ||
      uint64_t(layout.trace0) > filesize) {
    return problem.sprintf("its extended text headers end at byte %ld, outside the "
                           "file of %llu bytes", layout.trace0,
                           (unsigned long long)filesize);
  }
  layout.databytes = layout.samples * layout.valuebytes;
  const uint64_t tracebytes = uint64_t(SEGY_TRACE_HEADER_SIZE) + uint64_t(layout.databytes);
  const uint64_t data = filesize - uint64_t(layout.trace0);
  if (data == 0) return problem.sprintf("no traces after its headers");
  if (data % tracebytes != 0) {
    return problem.sprintf("the %llu bytes after its headers are not a whole number "
                           "of traces of %llu bytes (%d samples of %d bytes and the "
                           "trace header): a truncated trace or a wrong sample count",
                           (unsigned long long)data, (unsigned long long)tracebytes,
                           layout.samples, layout.valuebytes);
  }
  layout.traces = int64_t(data / tracebytes);
  if (layout.traces > MAX_TRACES) {
    return problem.sprintf("%lld traces, more than %lld", (long long)layout.traces,
                           (long long)MAX_TRACES);
  }
  return problem;
}

// A trace's place and position, from its header.
struct TraceHeader {
  int inlinenumber;
  int crosslinenumber;
  double x, y;
};

int
headerField(const char * header, int field)
{
  int32_t value = 0;
  segy_get_field(header, field, &value);
  return value;
}

// CDP X and Y with the coordinate scalar: a positive one multiplies, a
// negative one divides, 0 is 1.
void
coordinates(const char * header, double & x, double & y)
{
  const int scalar = headerField(header, SEGY_TR_SOURCE_GROUP_SCALAR);
  const double factor = scalar > 0 ? double(scalar) : scalar < 0 ? -1.0 / double(scalar) : 1.0;
  x = headerField(header, SEGY_TR_CDP_X) * factor;
  y = headerField(header, SEGY_TR_CDP_Y) * factor;
}

bool
readTraceHeaders(const char * path, segy_file * file, const TraceLayout & layout,
                 std::vector<TraceHeader> & headers, bool & angularcoordinates)
{
  headers.resize(size_t(layout.traces));
  char header[SEGY_TRACE_HEADER_SIZE];
  for (int trace = 0; trace < int(layout.traces); trace++) {
    if (segy_traceheader(file, trace, header, layout.trace0, layout.databytes) != SEGY_OK) {
      SoDebugError::post(SOURCE, "'%s': couldn't read the header of trace %d", path, trace);
      return false;
    }
    TraceHeader & h = headers[size_t(trace)];
    h.inlinenumber = headerField(header, SEGY_TR_INLINE);
    h.crosslinenumber = headerField(header, SEGY_TR_CROSSLINE);
    coordinates(header, h.x, h.y);
    // Units 2 to 4: seconds of arc, degrees, degrees-minutes-seconds.
    if (trace == 0) angularcoordinates = headerField(header, SEGY_TR_COORD_UNITS) >= 2;
  }
  return true;
}

// The traces on the grid of the sorted inline and crossline numbers.
struct TraceGrid {
  std::vector<int> inlines;
  std::vector<int> crosslines;
  std::vector<int> trace;     // at inline index i, crossline index j: [i + ni * j]

  size_t place(const TraceHeader & h) const
  {
    const size_t i = std::lower_bound(inlines.begin(), inlines.end(), h.inlinenumber) -
      inlines.begin();
    const size_t j = std::lower_bound(crosslines.begin(), crosslines.end(),
                                      h.crosslinenumber) - crosslines.begin();
    return i + inlines.size() * j;
  }
};

std::vector<int>
sortedNumbers(const std::vector<TraceHeader> & headers, int TraceHeader::*number)
{
  std::vector<int> numbers;
  numbers.reserve(headers.size());
  for (const TraceHeader & h : headers) numbers.push_back(h.*number);
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return numbers;
}

bool
makeGrid(const char * path, const std::vector<TraceHeader> & headers, TraceGrid & grid)
{
  grid.inlines = sortedNumbers(headers, &TraceHeader::inlinenumber);
  grid.crosslines = sortedNumbers(headers, &TraceHeader::crosslinenumber);
  const uint64_t cells = uint64_t(grid.inlines.size()) * grid.crosslines.size();
  if (cells != headers.size()) {
    SoDebugError::post(SOURCE, "'%s': irregular geometry: %llu traces for %llu inlines "
                       "by %llu crosslines (a cube needs one trace for each pair)",
                       path, (unsigned long long)headers.size(),
                       (unsigned long long)grid.inlines.size(),
                       (unsigned long long)grid.crosslines.size());
    return false;
  }
  grid.trace.assign(size_t(cells), -1);
  for (size_t t = 0; t < headers.size(); t++) {
    int & cell = grid.trace[grid.place(headers[t])];
    if (cell >= 0) {
      SoDebugError::post(SOURCE, "'%s': irregular geometry: inline %d crossline %d has "
                         "two traces (%d and %d)", path, headers[t].inlinenumber,
                         headers[t].crosslinenumber, cell, int(t));
      return false;
    }
    cell = int(t);
  }
  return true;
}

// Every trace's samples in native values, placed at x = inline index,
// y = crossline index, z = sample.
bool
readSamples(const char * path, segy_file * file, const TraceLayout & layout,
            const TraceGrid & grid, std::vector<uint8_t> & values)
{
  const size_t ni = grid.inlines.size(), nj = grid.crosslines.size();
  const size_t bytes = size_t(layout.valuebytes);
  values.resize(ni * nj * size_t(layout.samples) * bytes);
  std::vector<uint8_t> trace(size_t(layout.databytes));
  for (size_t cell = 0; cell < grid.trace.size(); cell++) {
    const int number = grid.trace[cell];
    if (segy_readtrace(file, number, trace.data(), layout.trace0, layout.databytes) != SEGY_OK) {
      SoDebugError::post(SOURCE, "'%s': couldn't read the samples of trace %d", path, number);
      return false;
    }
    segy_to_native(layout.format, layout.samples, trace.data());
    for (int s = 0; s < layout.samples; s++) {
      memcpy(&values[(cell + ni * nj * size_t(s)) * bytes], &trace[size_t(s) * bytes], bytes);
    }
  }
  return true;
}

// The mean step between the traces at cells first and last, count
// lines apart; 0 when it cannot be known.
double
meanStep(const std::vector<TraceHeader> & headers, const TraceGrid & grid,
         size_t first, size_t last, size_t count)
{
  if (count < 2) return 0.0;
  const TraceHeader & a = headers[size_t(grid.trace[first])];
  const TraceHeader & b = headers[size_t(grid.trace[last])];
  return std::hypot(b.x - a.x, b.y - a.y) / double(count - 1);
}

bool
usable(double spacing)
{
  return std::isfinite(spacing) && spacing > 0.0 && spacing < 1e30;
}

// Inline, crossline and sample spacing, and in note what was taken
// as 1 for want of headers (one warning).
SbVec3f
cubeSpacing(segy_file * file, const std::vector<TraceHeader> & headers,
            const TraceGrid & grid, bool angular, SbString & note)
{
  const size_t ni = grid.inlines.size(), nj = grid.crosslines.size();
  double inlinestep = meanStep(headers, grid, 0, ni - 1, ni);
  double crosslinestep = meanStep(headers, grid, 0, ni * (nj - 1), nj);
  if (angular || !usable(inlinestep) || !usable(crosslinestep)) {
    // One usable step stands for both where the other has one line.
    const double known = usable(inlinestep) ? inlinestep : crosslinestep;
    if (!angular && usable(known) && (ni == 1 || nj == 1)) {
      inlinestep = crosslinestep = known;
    }
    else {
      inlinestep = crosslinestep = 1.0;
      note = angular ? "trace coordinates in degrees or seconds of arc: inline and "
        "crossline spacing taken as 1" : "no usable trace coordinates: inline and "
        "crossline spacing taken as 1";
    }
  }
  float interval = 0.0f;
  if (segy_sample_interval(file, 0.0f, &interval) != SEGY_OK || !usable(interval)) {
    interval = 1000.0f;
    if (note.getLength() > 0) note += "; ";
    note += "no sample interval: sample spacing taken as 1";
  }
  return SbVec3f(float(inlinestep), float(crosslinestep), interval / 1000.0f);
}

} // namespace

SoVRSegyFileReader::SoVRSegyFileReader(void)
{
}

SoVRSegyFileReader::~SoVRSegyFileReader()
{
}

const char *
SoVRSegyFileReader::errorSource(void) const
{
  return SOURCE;
}

SbBool
SoVRSegyFileReader::readFile(const char * path)
{
  // segyio opens by name: the descriptor judged regular, by its own name.
  const PyxOpenFile opened(path);
  if (opened.kind()) {
    SoDebugError::post(SOURCE, "'%s' is %s, not a regular file; it is not read", path,
                       opened.kind());
    return FALSE;
  }
  SegyFile segy(opened.isOpen() ? opened.sameFileName() : path);
  if (!opened.isOpen() || !segy.file) {
    SoDebugError::post(SOURCE, "couldn't open '%s': %s", path,
                       strerror(opened.isOpen() ? errno : opened.error()));
    return FALSE;
  }
  const uint64_t filesize = opened.size();
  char binheader[SEGY_BINARY_HEADER_SIZE];
  if (filesize < SEGY_TEXT_HEADER_SIZE + SEGY_BINARY_HEADER_SIZE ||
      segy_binheader(segy.file, binheader) != SEGY_OK) {
    SoDebugError::post(SOURCE, "'%s': too short for the %d bytes of the SEG-Y text and "
                       "binary headers", path, SEGY_TEXT_HEADER_SIZE + SEGY_BINARY_HEADER_SIZE);
    return FALSE;
  }
  TraceLayout layout;
  const SbString problem = layoutProblem(binheader, filesize, layout);
  if (problem.getLength() > 0) {
    SoDebugError::post(SOURCE, "'%s': %s", path, problem.getString());
    return FALSE;
  }
  segy_set_format(segy.file, layout.format);

  try {
    std::vector<TraceHeader> headers;
    bool angular = false;
    TraceGrid grid;
    if (!readTraceHeaders(path, segy.file, layout, headers, angular) ||
        !makeGrid(path, headers, grid)) {
      return FALSE;
    }
    const int64_t dims[3] = { int64_t(grid.inlines.size()), int64_t(grid.crosslines.size()),
                              layout.samples };
    if (!this->checkVolumeSize(path, dims, unsigned(layout.valuebytes),
                               filesize)) {
      return FALSE;
    }
    std::vector<uint8_t> values;
    if (!readSamples(path, segy.file, layout, grid, values)) return FALSE;
    const SbVec3s size = SbVec3s(short(dims[0]), short(dims[1]), short(dims[2]));
    if (!this->takeValues(path, values.data(), layout.type, size, 1.0, 0.0)) return FALSE;
    SbString taken;
    this->setGeometry(path, cubeSpacing(segy.file, headers, grid, angular, taken), NULL);
    if (taken.getLength() > 0) {
      SoDebugError::postWarning(SOURCE, "'%s': %s", path, taken.getString());
    }
  }
  catch (const std::bad_alloc &) {
    SoDebugError::post(SOURCE, "'%s': couldn't allocate the memory for %lld traces of %d "
                       "samples", path, (long long)layout.traces, layout.samples);
    return FALSE;
  }
  this->setFormatName(layout.format == SEGY_IBM_FLOAT_4_BYTE ? "SEG-Y (IBM float)" : "SEG-Y");
  this->setAxisNames("inline", "crossline", "sample");
  return TRUE;
}

// --- the format's row ------------------------------------------------------

namespace {

const char * const SEGY_SUFFIXES[] = { ".sgy", ".segy", NULL };

// SEG-Y has no magic: a binary header whose sample count and format
// make the rest of the file a whole number of traces is taken as one.
bool
probeSegy(const PyxFileStart & start)
{
  if (start.size < SEGY_TEXT_HEADER_SIZE + SEGY_BINARY_HEADER_SIZE) return false;
  TraceLayout layout;
  const char * binheader = reinterpret_cast<const char *>(start.bytes) + SEGY_TEXT_HEADER_SIZE;
  return layoutProblem(binheader, start.filesize, layout).getLength() == 0;
}

} // namespace

extern const PyxVolumeFormat PyxSegyFormat = {
  "SEG-Y", "segy", SEGY_SUFFIXES, NULL, probeSegy,
  PyxVolumeFileFormat::create<SoVRSegyFileReader>
};
