/*!
  \class SoVRDicomFileReader SoVRDicomFileReader.h DarezoZid/readers/SoVRDicomFileReader.h
  \brief Reads DICOM images through GDCM: one slice, a multi-frame
  file, or a series of slices in a folder.

  GDCM reads the files and decodes their pixels (every transfer syntax
  it knows: native, RLE, JPEG, JPEG-LS, JPEG 2000). Sizes are checked
  against the bytes of the Pixel Data element before anything is
  allocated for them. Values are the stored ones with Bits Stored
  applied; Rescale Slope and Intercept (for RT Dose, Dose Grid Scaling)
  are part of the values that SoVRMedicalFileReader maps into 8 or 16
  bits, so windows can be given in the file's units (e.g. Hounsfield
  units).

  A folder is read as one series, its subfolders searched too (a CD
  export's DICOM/ST000000/SE000000/ layout) at most 8 folders down and
  100000 entries in all, links to folders not followed: its files are
  grouped by Series Instance UID and the series with the most files is
  read (on a tie, the one whose UID sorts first); the others are named
  in a warning.
  Its slices are ordered by Image Position (Patient) along the slice
  normal (row direction x column direction), lowest first, never by
  file name or Instance Number. Slices of different sizes or
  orientations, two slices at one position, or unevenly spaced slices
  (a missing slice) give one error, not a volume.

  Geometry: x runs along a row (increasing column), y down a column
  (increasing row), z along the normal (slices) or the frames. Spacing:
  Pixel Spacing, and the distance between slice positions or frames.
  Orientation: Image Orientation (Patient), turned from DICOM's LPS+
  into the RAS+ patient frame of getAxisDirection(); the origin is the
  Image Position (Patient) of the first slice (or frame), and a series'
  third axis runs from slice to slice (with a tilted stack's shear).
*/

#include <DarezoZid/readers/SoVRDicomFileReader.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <Inventor/errors/SoDebugError.h>

#include "DarezoZid/readers/PyxReaderUtil.h"
#include "DarezoZid/readers/PyxVolumeFileFormat.h"

#include "DarezoZid/readers/dicom/PyxDicomFolder.h"
#include "DarezoZid/readers/dicom/PyxDicomImage.h"
#include "DarezoZid/readers/dicom/PyxDicomSeries.h"

namespace {

const char * const SOURCE = "SoVRDicomFileReader::setUserData";

// A point or vector of DICOM's LPS+ patient frame in RAS+: x and y negated.
SbVec3f
toPatientFrame(const double lps[3])
{
  return SbVec3f(float(-lps[0]), float(-lps[1]), float(lps[2]));
}

// The axis directions of an image in the RAS+ patient frame.
void
patientDirections(const PyxDicomImage & image, SbVec3f directions[3])
{
  const double * r = image.cosines;
  const double * c = image.cosines + 3;
  const double n[3] = { r[1] * c[2] - r[2] * c[1], r[2] * c[0] - r[0] * c[2],
                        r[0] * c[1] - r[1] * c[0] };
  const double * axes[3] = { r, c, n };
  for (int axis = 0; axis < 3; axis++) directions[axis] = toPatientFrame(axes[axis]);
}

// The step from one slice of an ordered series to the next, in RAS+: the
// slices' own positions, so a tilted stack (a CT gantry tilt) keeps its
// shear. Only for two slices or more.
SbVec3f
sliceStep(const std::vector<PyxDicomImage> & slices)
{
  double delta[3];
  for (int i = 0; i < 3; i++) {
    delta[i] = (slices.back().origin[i] - slices.front().origin[i]) / double(slices.size() - 1);
  }
  return toPatientFrame(delta);
}

} // namespace

SbBool
SoVRDicomFileReader::holdsDicomFiles(const char * folder)
{
  return PyxDicomFolder(folder, true).foundDicom();
}

SbString
SoVRDicomFileReader::describeFolder(const char * folder)
{
  const PyxDicomFolder walked(folder, true);
  if (walked.foundDicom()) return "a folder holding DICOM files";
  if (walked.getFolderCount() == 0) return "a folder that cannot be read";
  if (walked.getFiles().empty() && walked.getFolderCount() == 1 && !walked.isCutShort()) {
    return "an empty folder, no DICOM series";
  }
  return SbString("a folder with no DICOM file: searched ") + walked.searched().c_str() +
    ", it and its subfolders";
}

SbBool
SoVRDicomFileReader::findSeries(const char * folder, SbList<SbString> & uids, SbList<int> & files,
                                SbList<SbString> & descriptions)
{
  uids.truncate(0);
  files.truncate(0);
  descriptions.truncate(0);
  std::vector<PyxDicomSeries::Series> found;
  if (!PyxDicomSeries::findSeries("SoVRDicomFileReader::findSeries", folder, found)) return FALSE;
  for (const PyxDicomSeries::Series & one : found) {
    uids.append(one.uid.c_str());
    files.append(int(one.files.size()));
    std::string words = one.modality;
    if (!one.description.empty()) words += (words.empty() ? "" : ", ") + one.description;
    descriptions.append(words.c_str());
  }
  return TRUE;
}

void
SoVRDicomFileReader::setSeries(const SbString & uid)
{
  this->series = uid;
}

SoVRDicomFileReader::SoVRDicomFileReader(void)
{
}

SoVRDicomFileReader::~SoVRDicomFileReader()
{
}

const char *
SoVRDicomFileReader::errorSource(void) const
{
  return SOURCE;
}

SbBool
SoVRDicomFileReader::readsFolders(void) const
{
  return TRUE;
}

SbBool
SoVRDicomFileReader::readFile(const char * path)
{
  if (PyxReaderUtil::isFolder(path)) return this->readSeriesFolder(path);
  return this->readImageFile(path);
}

SbBool
SoVRDicomFileReader::readImageFile(const char * path)
{
  PyxDicomImage image;
  if (!image.load(SOURCE, path, path)) return FALSE;
  const int64_t dims[3] = { image.columns, image.rows, image.frames };
  if (!this->checkVolumeSize(path, dims, image.bytespervalue, image.values.size())) {
    return FALSE;
  }
  const SbVec3s size = SbVec3s(short(dims[0]), short(dims[1]), short(dims[2]));
  if (!this->takeValues(path, image.values.data(), image.type, size, image.slope,
                        image.intercept)) {
    return FALSE;
  }
  this->setFormatName("DICOM");
  SbVec3f directions[3];
  patientDirections(image, directions);
  const SbVec3f spacing(float(image.spacing[0]), float(image.spacing[1]),
                        float(image.spacing[2]));
  const SbVec3f origin = toPatientFrame(image.origin);
  this->setGeometry(path, spacing, image.positioned ? directions : NULL,
                    image.positioned ? &origin : NULL);
  if (image.haswindow) this->setDefaultWindow(image.windowcenter, image.windowwidth);
  this->setValueUnit(image.valueunit.c_str());
  if (image.frames > 1) {
    SbString note;
    note.sprintf("%u frames", image.frames);
    this->addReadNote(note.getString());
  }
  return TRUE;
}

SbBool
SoVRDicomFileReader::readSeriesFolder(const char * path)
{
  std::vector<std::string> files;
  std::string seriesnote;
  if (!PyxDicomSeries::chooseFiles(SOURCE, path, this->series.getString(), files, seriesnote)) {
    return FALSE;
  }
  std::vector<PyxDicomImage> slices(files.size());
  for (size_t i = 0; i < files.size(); i++) {
    if (!slices[i].load(SOURCE, path, files[i].c_str())) return FALSE;
  }
  double step;
  if (!PyxDicomSeries::orderSlices(SOURCE, path, slices, step)) return FALSE;

  const PyxDicomImage & first = slices.front();
  const int64_t dims[3] = { first.columns, first.rows, int64_t(slices.size()) };
  const size_t slicebytes = first.values.size();
  if (!this->checkVolumeSize(path, dims, first.bytespervalue,
                             uint64_t(slicebytes) * slices.size())) {
    return FALSE;
  }
  std::vector<char> volume;
  try {
    volume.resize(slicebytes * slices.size());
  }
  catch (const std::bad_alloc &) {
    SoDebugError::post(SOURCE, "'%s': couldn't allocate %llu bytes for the series",
                       path, (unsigned long long)(slicebytes * slices.size()));
    return FALSE;
  }
  for (size_t i = 0; i < slices.size(); i++) {
    memcpy(volume.data() + i * slicebytes, slices[i].values.data(), slicebytes);
    std::vector<char>().swap(slices[i].values);
  }
  const SbVec3s size = SbVec3s(short(dims[0]), short(dims[1]), short(dims[2]));
  if (!this->takeValues(path, volume.data(), first.type, size, first.slope,
                        first.intercept)) {
    return FALSE;
  }
  this->setFormatName("DICOM");
  SbVec3f directions[3];
  patientDirections(first, directions);
  float depth = float(step);
  if (slices.size() > 1) {
    directions[2] = sliceStep(slices);
    depth = directions[2].length();
  }
  const SbVec3f origin = toPatientFrame(first.origin);
  this->setGeometry(path, SbVec3f(float(first.spacing[0]), float(first.spacing[1]), depth),
                    directions, &origin);
  if (first.haswindow) this->setDefaultWindow(first.windowcenter, first.windowwidth);
  this->setValueUnit(first.valueunit.c_str());
  SbString note;
  note.sprintf("series of %u slices ordered by position", unsigned(slices.size()));
  this->addReadNote(note.getString());
  if (!seriesnote.empty()) this->addReadNote(seriesnote.c_str());
  return TRUE;
}

// --- the format's row ------------------------------------------------------

namespace {

// Files without the DICM marker (ACR-NEMA) are known by these names.
const char * const DICOM_SUFFIXES[] = { ".dcm", ".dicom", NULL };

bool
probeDicom(const PyxFileStart & start)
{
  if (start.folder) return SoVRDicomFileReader::holdsDicomFiles(start.path);
  return start.hasAt(128, "DICM", 4);
}

} // namespace

extern const PyxVolumeFormat PyxDicomFormat = {
  "DICOM", "dicom", DICOM_SUFFIXES, "a DICOM series", probeDicom,
  PyxVolumeFileFormat::create<SoVRDicomFileReader>
};
