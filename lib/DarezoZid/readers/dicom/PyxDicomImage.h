#ifndef ORVANE_PYXDICOMIMAGE_H
#define ORVANE_PYXDICOMIMAGE_H

/* Orvane: volume rendering for Coin. */

#include <cstdint>
#include <string>
#include <vector>

#include <DarezoZid/readers/SoVRMedicalFileReader.h>

namespace gdcm {
class Image;
class ImageReader;
class DataSet;
class Tag;
}

// One DICOM file decoded by GDCM: a slice or a multi-frame stack, its
// geometry in the patient frame of DICOM (LPS+), its rescaling, and its
// values in the file's type with Bits Stored applied.
class PyxDicomImage {
public:
  // Reads and decodes file, checking its sizes against the bytes its
  // Pixel Data element holds before anything is allocated for them.
  // Errors are posted from source, naming reportpath.
  bool load(const char * source, const char * reportpath, const char * file);
  // Keeps GDCM's trace messages off standard error: the reader posts its
  // own.
  static void quietLibrary(void);

  unsigned int columns, rows, frames;
  SoVRMedicalFileReader::FileValueType type;
  unsigned int bytespervalue;
  double spacing[3];    // x (along a row), y (down a column), between frames
  double origin[3];     // Image Position (Patient) of the first frame
  double cosines[6];    // Image Orientation (Patient): row, then column
  bool positioned;      // origin and cosines come from the file
  double slope, intercept;
  bool haswindow = false;           // Window Center and Width, their first values
  double windowcenter = 0.0, windowwidth = 0.0;
  std::string seriesuid;
  // The values' unit: HU for a CT (Modality CT, or Rescale Type HU, as
  // DICOM's Modality LUT names it), else empty.
  std::string valueunit;
  std::string transfersyntax;
  std::vector<char> values;

private:
  bool checkPixelFormat(const char * source, const char * reportpath,
                        const gdcm::ImageReader & reader, unsigned int & bitsstored);
  bool checkSizes(const char * source, const char * reportpath,
                  const gdcm::ImageReader & reader, const char * samefile,
                  uint64_t filesize);
  bool decode(const char * source, const char * reportpath, const gdcm::Image & image,
              unsigned int bitsstored);
  void readGeometry(const gdcm::ImageReader & reader);
  static bool firstDecimal(const gdcm::DataSet & dataset, const gdcm::Tag & tag, double & value);
};

#endif /* !ORVANE_PYXDICOMIMAGE_H */
