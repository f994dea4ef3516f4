#include "DarezoZid/readers/dicom/PyxDicomImage.h"
#include "DarezoZid/readers/dicom/PyxDicomJpegMessages.h"
#include "DarezoZid/readers/dicom/PyxDicomLengths.h"
#include "DarezoZid/readers/PyxOpenFile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <new>
#include <set>
#include <sys/stat.h>
#include <type_traits>

#include <Inventor/errors/SoDebugError.h>

#include <gdcmAttribute.h>
#include <gdcmImageReader.h>
#include <gdcmMediaStorage.h>
#include <gdcmReader.h>
#include <gdcmSequenceOfFragments.h>
#include <gdcmTrace.h>

namespace {

typedef SoVRMedicalFileReader FR;

// Compressed pixel data of n bytes are taken to decode to at most this
// many times n bytes (deflate's limit; JPEG, JPEG-LS, JPEG 2000 and RLE
// of real images stay far below it).
const uint64_t MAX_COMPRESSION_RATIO = 1032;

bool
valueType(const gdcm::PixelFormat & format, FR::FileValueType & type)
{
  const bool issigned = format.GetPixelRepresentation() == 1;
  switch (format.GetBitsAllocated()) {
  case 8: type = issigned ? FR::INT8 : FR::UINT8; return true;
  case 16: type = issigned ? FR::INT16 : FR::UINT16; return true;
  case 32:
    if (format.GetScalarType() == gdcm::PixelFormat::FLOAT32) type = FR::FLOAT32;
    else type = issigned ? FR::INT32 : FR::UINT32;
    return true;
  case 64:
    if (format.GetScalarType() == gdcm::PixelFormat::FLOAT64) type = FR::FLOAT64;
    else type = issigned ? FR::INT64 : FR::UINT64;
    return true;
  }
  return false;
}

// Keeps the Bits Stored low bits of each value, sign-extended for
// signed data: the bits above them may hold anything (overlays).
template <typename T>
void
applyBitsStored(std::vector<char> & values, unsigned int bitsstored, bool issigned)
{
  typedef typename std::make_unsigned<T>::type U;
  const size_t count = values.size() / sizeof(T);
  const U mask = U((U(1) << bitsstored) - 1);
  const U signbit = U(U(1) << (bitsstored - 1));
  for (size_t i = 0; i < count; i++) {
    U v;
    memcpy(&v, values.data() + i * sizeof(T), sizeof(T));
    v = U(v & mask);
    if (issigned && (v & signbit)) v = U(v | U(~mask));
    memcpy(values.data() + i * sizeof(T), &v, sizeof(T));
  }
}

const gdcm::Tag PIXEL_DATA(0x7fe0, 0x0010);

// Where the Pixel Data element starts in the file, as GDCM finds it
// when it skips the element's value; 0 when there is none.
uint64_t
pixelDataOffset(const char * file)
{
  gdcm::Reader reader;
  reader.SetFileName(file);
  std::set<gdcm::Tag> skip;
  skip.insert(PIXEL_DATA);
  if (!reader.ReadUpToTag(PIXEL_DATA, skip)) return 0;
  return reader.GetStreamCurrentPosition();
}

// GDCM swaps the bytes of each 16-bit half of a big-endian value wider
// than 16 bits but leaves the halves in the file's order: put them in
// host order.
void
swapHalves(std::vector<char> & values, unsigned int bytespervalue)
{
  const size_t halves = bytespervalue / 2;
  for (size_t at = 0; at + bytespervalue <= values.size(); at += bytespervalue) {
    for (size_t i = 0; i < halves / 2; i++) {
      for (int b = 0; b < 2; b++) {
        std::swap(values[at + 2 * i + b], values[at + 2 * (halves - 1 - i) + b]);
      }
    }
  }
}

template <uint16_t Group, uint16_t Element>
uint16_t
unsignedShortAttribute(const gdcm::DataSet & dataset, uint16_t fallback)
{
  gdcm::Attribute<Group, Element> attribute;
  if (!dataset.FindDataElement(attribute.GetTag())) return fallback;
  const gdcm::DataElement & element = dataset.GetDataElement(attribute.GetTag());
  const gdcm::ByteValue * bytes = element.GetByteValue();
  if (!bytes || bytes->GetLength() < 2) return fallback;
  attribute.SetFromDataElement(element);
  return attribute.GetValue();
}

// The bytes the Pixel Data element holds, or 0 without one.
uint64_t
pixelDataBytes(const gdcm::DataSet & dataset, bool & encapsulated)
{
  encapsulated = false;
  const gdcm::Tag pixeldata(0x7fe0, 0x0010);
  if (!dataset.FindDataElement(pixeldata)) return 0;
  const gdcm::DataElement & element = dataset.GetDataElement(pixeldata);
  if (const gdcm::ByteValue * bytes = element.GetByteValue()) return bytes->GetLength();
  if (const gdcm::SequenceOfFragments * fragments = element.GetSequenceOfFragments()) {
    encapsulated = true;
    return fragments->ComputeByteLength();
  }
  return 0;
}

// Multi-frame files place frame f at a Grid Frame Offset Vector entry
// (RT Dose): one entry per frame, evenly spaced.
bool
checkFrameOffsets(const char * source, const char * reportpath,
                  const gdcm::DataSet & dataset, unsigned int frames)
{
  const gdcm::Tag offsettag(0x3004, 0x000c);
  if (frames < 2 || !dataset.FindDataElement(offsettag)) return true;
  gdcm::Attribute<0x3004, 0x000c> offsets;
  offsets.SetFromDataElement(dataset.GetDataElement(offsettag));
  if (offsets.GetNumberOfValues() != frames) {
    SoDebugError::post(source, "'%s': %u frames but %u Grid Frame Offset Vector "
                       "values: the frames cannot be placed", reportpath, frames,
                       offsets.GetNumberOfValues());
    return false;
  }
  const double step = offsets.GetValue(1) - offsets.GetValue(0);
  for (unsigned int f = 1; f < frames; f++) {
    const double d = offsets.GetValue(f) - offsets.GetValue(f - 1);
    if (!(std::fabs(d - step) <= 0.01 * std::fabs(step)) || step == 0.0) {
      SoDebugError::post(source, "'%s': the frames are not evenly spaced (Grid "
                         "Frame Offset Vector steps %g and %g mm)", reportpath,
                         step, d);
      return false;
    }
  }
  return true;
}

// The checks before GDCM sees the file (see PyxDicomLengths.h): its
// element lengths and image attributes, and that a file saying what it
// holds says it is an image (GDCM's image reader stops the process on
// some files of other kinds).
bool
checkHeader(const char * source, const std::string & where, const char * file)
{
  std::string problem, sopclass;
  if (!PyxDicomLengths::fitInFile(file, problem, sopclass)) {
    SoDebugError::post(source, "%s is not a well-formed DICOM file: %s", where.c_str(),
                       problem.c_str());
    return false;
  }
  if (!sopclass.empty()) {
    const gdcm::MediaStorage::MSType kind = gdcm::MediaStorage::GetMSType(sopclass.c_str());
    if (kind == gdcm::MediaStorage::MS_END || !gdcm::MediaStorage::IsImage(kind)) {
      SoDebugError::post(source, "%s holds no image (SOP class %s)", where.c_str(),
                         sopclass.c_str());
      return false;
    }
  }
  return true;
}

} // namespace

void
PyxDicomImage::quietLibrary(void)
{
  gdcm::Trace::SetDebug(false);
  gdcm::Trace::SetWarning(false);
  gdcm::Trace::SetError(false);
}

bool
PyxDicomImage::load(const char * source, const char * reportpath, const char * file)
{
  quietLibrary();
  // GDCM and the checks read the file that was opened here, whatever
  // becomes of its name meanwhile.
  const PyxOpenFile opened(file);
  if (!opened.isOpen()) {
    SoDebugError::post(source, "'%s': '%s' is not a regular file", reportpath, file);
    return false;
  }
  const char * const samefile = opened.sameFileName();
  // A file of a folder is named after the folder.
  const std::string where = strcmp(reportpath, file) == 0
    ? "'" + std::string(file) + "'"
    : "'" + std::string(reportpath) + "': '" + file + "'";
  if (!checkHeader(source, where, samefile)) return false;
  gdcm::ImageReader reader;
  reader.SetFileName(samefile);
  PyxDicomJpegMessages::clear();
  if (!reader.Read()) {
    SoDebugError::post(source, "%s: GDCM cannot read it as a DICOM image (not "
                       "DICOM, or without pixel data)", where.c_str());
    return false;
  }
  unsigned int bitsstored = 0;
  if (!this->checkPixelFormat(source, reportpath, reader, bitsstored) ||
      !this->checkSizes(source, reportpath, reader, samefile, opened.size()) ||
      !this->decode(source, reportpath, reader.GetImage(), bitsstored)) {
    return false;
  }
  this->readGeometry(reader);
  return true;
}

// One sample per pixel of a type a volume takes, and Bits Stored as
// the header says (GDCM clips it).
bool
PyxDicomImage::checkPixelFormat(const char * source, const char * reportpath,
                                const gdcm::ImageReader & reader, unsigned int & bitsstored)
{
  const gdcm::PixelFormat & format = reader.GetImage().GetPixelFormat();
  const gdcm::DataSet & dataset = reader.GetFile().GetDataSet();
  if (format.GetSamplesPerPixel() != 1) {
    SoDebugError::post(source, "'%s': %u samples per pixel (colour); a volume "
                       "has one", reportpath, unsigned(format.GetSamplesPerPixel()));
    return false;
  }
  if (!valueType(format, this->type)) {
    SoDebugError::post(source, "'%s': Bits Allocated %u is not supported (8, 16, "
                       "32 or 64)", reportpath, unsigned(format.GetBitsAllocated()));
    return false;
  }
  // GDCM clips what the header says; the header decides.
  const unsigned int bitsallocated =
    unsignedShortAttribute<0x0028, 0x0100>(dataset, format.GetBitsAllocated());
  bitsstored = unsignedShortAttribute<0x0028, 0x0101>(dataset, format.GetBitsStored());
  if (bitsallocated != format.GetBitsAllocated()) {
    SoDebugError::post(source, "'%s': Bits Allocated %u is not supported (8, 16, "
                       "32 or 64)", reportpath, bitsallocated);
    return false;
  }
  if (bitsstored == 0 || bitsstored > bitsallocated) {
    SoDebugError::post(source, "'%s': Bits Stored %u does not fit Bits Allocated %u",
                       reportpath, bitsstored, bitsallocated);
    return false;
  }
  this->bytespervalue = format.GetBitsAllocated() / 8;
  return true;
}

// Dimensions within bounds, and the bytes they need within what Pixel
// Data holds, before anything is allocated for them.
bool
PyxDicomImage::checkSizes(const char * source, const char * reportpath,
                          const gdcm::ImageReader & reader, const char * samefile,
                          uint64_t filesize)
{
  const gdcm::Image & image = reader.GetImage();
  const gdcm::PixelFormat & format = image.GetPixelFormat();
  const gdcm::DataSet & dataset = reader.GetFile().GetDataSet();
  const unsigned int * dims = image.GetDimensions();
  this->columns = dims[0];
  this->rows = dims[1];
  this->frames = image.GetNumberOfDimensions() > 2 ? dims[2] : 1;
  if (this->columns == 0 || this->rows == 0 || this->frames == 0 ||
      this->columns > 32766 || this->rows > 32766 || this->frames > 32766) {
    SoDebugError::post(source, "'%s': %u columns, %u rows and %u frames (each "
                       "must be 1 to 32766)", reportpath, this->columns, this->rows,
                       this->frames);
    return false;
  }

  bool encapsulated;
  uint64_t stored = pixelDataBytes(dataset, encapsulated);
  // GDCM keeps the declared length of Pixel Data cut short by the end
  // of the file: count only the bytes the file holds from where GDCM
  // finds the element (its header or its value, depending on the
  // encoding: a few bytes of slack). A deflated data set was found to
  // hold its lengths once inflated.
  const bool deflated = reader.GetFile().GetHeader().GetDataSetTransferSyntax() ==
    gdcm::TransferSyntax::DeflatedExplicitVRLittleEndian;
  if (!deflated) {
    const uint64_t offset = pixelDataOffset(samefile);
    const uint64_t present = offset <= filesize ? filesize - offset : 0;
    stored = std::min(stored, present);
  }
  const uint64_t needed = uint64_t(this->columns) * this->rows * this->frames *
    this->bytespervalue;
  const uint64_t available = encapsulated ? stored * MAX_COMPRESSION_RATIO : stored;
  if (needed > available) {
    SoDebugError::post(source, "'%s': %ux%u pixels in %u frames of %u bytes "
                       "need %llu bytes; Pixel Data holds %llu%s", reportpath,
                       this->columns, this->rows, this->frames, this->bytespervalue,
                       (unsigned long long)needed, (unsigned long long)stored,
                       encapsulated ? " compressed" : "");
    return false;
  }
  if (!checkFrameOffsets(source, reportpath, dataset, this->frames)) return false;

  if (image.GetBufferLength() != needed) {
    SoDebugError::post(source, "'%s': GDCM decodes %lu bytes, not the %llu of "
                       "the image", reportpath, image.GetBufferLength(),
                       (unsigned long long)needed);
    return false;
  }
  // GDCM clears overlay and unused bits of 16-bit values only; for wider
  // ones its decoder asserts.
  if (format.GetBitsAllocated() > 16 &&
      (image.AreOverlaysInPixelData() || image.UnusedBitsPresentInPixelData())) {
    SoDebugError::post(source, "'%s': Bits Allocated %u with overlays or unused bits "
                       "(High Bit %u, Bits Stored %u) is not supported", reportpath,
                       unsigned(format.GetBitsAllocated()), unsigned(format.GetHighBit()),
                       unsigned(format.GetBitsStored()));
    return false;
  }
  return true;
}

// The values in host order with Bits Stored applied.
bool
PyxDicomImage::decode(const char * source, const char * reportpath, const gdcm::Image & image,
                      unsigned int bitsstored)
{
  const size_t needed = size_t(this->columns) * this->rows * this->frames *
    this->bytespervalue;
  try {
    this->values.resize(needed);
  }
  catch (const std::bad_alloc &) {
    SoDebugError::post(source, "'%s': couldn't allocate %llu bytes for the pixels",
                       reportpath, (unsigned long long)needed);
    return false;
  }
  PyxDicomJpegMessages::clear();
  if (!image.GetBuffer(this->values.data())) {
    // A JPEG decoder's last word is the cause.
    const std::string jpeg = PyxDicomJpegMessages::last();
    SoDebugError::post(source, "'%s': GDCM cannot decode the pixel data (%s)%s%s",
                       reportpath, gdcm::TransferSyntax::GetTSString(
                         image.GetTransferSyntax()), jpeg.empty() ? "" : ": ",
                       jpeg.c_str());
    return false;
  }
  if (image.GetTransferSyntax() == gdcm::TransferSyntax::ExplicitVRBigEndian &&
      this->bytespervalue > 2) {
    swapHalves(this->values, this->bytespervalue);
  }
  const bool issigned = image.GetPixelFormat().GetPixelRepresentation() == 1;
  if (bitsstored < this->bytespervalue * 8) {
    switch (this->bytespervalue) {
    case 1: applyBitsStored<int8_t>(this->values, bitsstored, issigned); break;
    case 2: applyBitsStored<int16_t>(this->values, bitsstored, issigned); break;
    case 4: applyBitsStored<int32_t>(this->values, bitsstored, issigned); break;
    default: break;
    }
  }
  return true;
}

// The first of the decimal strings (DS) of tag, if it has one.
bool
PyxDicomImage::firstDecimal(const gdcm::DataSet & dataset, const gdcm::Tag & tag, double & value)
{
  if (!dataset.FindDataElement(tag)) return false;
  const gdcm::ByteValue * bytes = dataset.GetDataElement(tag).GetByteValue();
  if (!bytes || bytes->GetLength() == 0 || bytes->GetLength() > 1024) return false;
  std::string text(bytes->GetPointer(), bytes->GetLength());
  text = text.substr(0, text.find('\\'));
  char * end = nullptr;
  value = strtod(text.c_str(), &end);
  while (end && (*end == ' ' || *end == '\0')) {
    if (*end == '\0') return std::isfinite(value) && end != text.c_str();
    end++;
  }
  return false;
}

// Spacing, position and orientation in the patient frame, rescaling,
// transfer syntax and series.
void
PyxDicomImage::readGeometry(const gdcm::ImageReader & reader)
{
  const gdcm::Image & image = reader.GetImage();
  const gdcm::DataSet & dataset = reader.GetFile().GetDataSet();
  for (int i = 0; i < 3; i++) {
    this->spacing[i] = image.GetSpacing(i);
    this->origin[i] = image.GetOrigin(i);
  }
  // Pixel Spacing is row spacing \ column spacing, i.e. y \ x; GDCM
  // passes it over for some image types (secondary capture).
  gdcm::Attribute<0x0028, 0x0030> pixelspacing;
  if (dataset.FindDataElement(pixelspacing.GetTag())) {
    pixelspacing.SetFromDataElement(dataset.GetDataElement(pixelspacing.GetTag()));
    if (pixelspacing.GetNumberOfValues() == 2) {
      this->spacing[0] = pixelspacing.GetValue(1);
      this->spacing[1] = pixelspacing.GetValue(0);
    }
  }
  for (int i = 0; i < 6; i++) this->cosines[i] = image.GetDirectionCosines(i);
  this->positioned = dataset.FindDataElement(gdcm::Tag(0x0020, 0x0032)) &&
    dataset.FindDataElement(gdcm::Tag(0x0020, 0x0037));
  this->slope = image.GetSlope();
  this->intercept = image.GetIntercept();
  this->transfersyntax = gdcm::TransferSyntax::GetTSString(image.GetTransferSyntax());

  this->haswindow = firstDecimal(dataset, gdcm::Tag(0x0028, 0x1050), this->windowcenter) &&
    firstDecimal(dataset, gdcm::Tag(0x0028, 0x1051), this->windowwidth) && this->windowwidth > 0.0;

  gdcm::Attribute<0x0008, 0x0060> modality;
  gdcm::Attribute<0x0028, 0x1054> rescaletype;
  std::string modalityname, rescalename;
  if (dataset.FindDataElement(modality.GetTag())) {
    modality.SetFromDataElement(dataset.GetDataElement(modality.GetTag()));
    modalityname = modality.GetValue().Trim();
  }
  if (dataset.FindDataElement(rescaletype.GetTag())) {
    rescaletype.SetFromDataElement(dataset.GetDataElement(rescaletype.GetTag()));
    rescalename = rescaletype.GetValue().Trim();
  }
  if (rescalename == "HU" || (modalityname == "CT" && rescalename.empty())) this->valueunit = "HU";

  gdcm::Attribute<0x0020, 0x000e> series;
  if (dataset.FindDataElement(series.GetTag())) {
    series.SetFromDataElement(dataset.GetDataElement(series.GetTag()));
    this->seriesuid = series.GetValue().Trim();
  }
}
