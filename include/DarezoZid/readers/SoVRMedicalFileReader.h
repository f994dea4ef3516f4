#ifndef ORVANE_SOVRMEDICALFILEREADER_H
#define ORVANE_SOVRMEDICALFILEREADER_H

/* Orvane: volume rendering for Coin. */

#include <Inventor/SbLinear.h>
#include <Inventor/SbString.h>
#include <Inventor/SbVec3f.h>
#include <DarezoZid/readers/SoVolumeReader.h>

// The common base of the readers of medical and research volume
// formats (NIfTI, NRRD, DICOM): holds the voxels in the layout the data
// node needs, and tells what the file said about them.
class ORVANE_API SoVRMedicalFileReader : public SoVolumeReader {
  typedef SoVolumeReader inherited;

public:
  // The types of values a file may hold.
  enum FileValueType {
    UINT8, INT8, UINT16, INT16, UINT32, INT32, UINT64, INT64, FLOAT32, FLOAT64
  };

  virtual ~SoVRMedicalFileReader();

  // data is the path of the file (or DICOM folder), as a C string.
  virtual void setUserData(void * data);
  virtual void getDataChar(SbBox3f & size, SoVolumeData::DataType & type,
                           SbVec3s & dimensions);
  virtual void getSubSlice(const SbBox2s & subslice, int slicenumber,
                           void * data);

  // TRUE once setUserData() has read a volume.
  SbBool isValid(void) const;

  // The format read ("NIfTI-1", "NIfTI-2", "NRRD", "DICOM") and the
  // type of the values in the file ("uint8", "int16", "float32", ...).
  const SbString & getFormatName(void) const;
  const SbString & getFileValueType(void) const;

  // Millimetres between voxel centres along each stored axis.
  SbVec3f getVoxelSpacing(void) const;

  // A voxel v of the volume stands for the file value
  // v * slope + intercept (after the file's own rescaling).
  void getValueMapping(double & slope, double & intercept) const;
  double toFileValue(double voxel) const;
  double toVoxelValue(double filevalue) const;

  // Where each stored axis points in the patient (or world) frame,
  // +x right, +y anterior, +z superior; unit vectors. Without an
  // orientation in the file the axes are taken as R, A, S.
  SbBool hasOrientation(void) const;
  SbVec3f getAxisDirection(int axis) const;
  // One letter per stored axis for the patient direction nearest to it
  // (R/L, A/P, S/I), e.g. "RAS"; empty without an orientation.
  SbString getOrientationCode(void) const;
  // Where the centre of voxel (0, 0, 0) lies in the patient frame, in mm
  // (RAS+); (0, 0, 0) when the file does not say.
  SbVec3f getOrigin(void) const;
  // The voxel-to-patient transform: the centre of voxel (i, j, k) lies at
  // origin + i * spacing[0] * direction(0) + j * ... + k * ..., in mm in
  // the patient frame (RAS+). The directions need not be orthogonal (an
  // oblique or sheared grid). As an Inventor matrix, for row vectors:
  // matrix.multVecMatrix(SbVec3f(i, j, k), position).
  SbMatrix getVoxelToPatient(void) const;

  // What each stored axis is, for labels: "inline", "crossline" and
  // "sample" for a seismic cube; empty where the format names none
  // (the axes are then x, y and z).
  SbString getAxisName(int axis) const;

  // The window the file suggests for showing it, low to high in the
  // file's units (a DICOM file's Window Center and Width); FALSE, the
  // values untouched, when it suggests none.
  SbBool getDefaultWindow(double & low, double & high) const;

  // The unit of the file's values where the file tells it: "HU" for a
  // DICOM CT (Modality CT, or Rescale Type HU); empty otherwise.
  const SbString & getValueUnit(void) const;

  // What the reader chose or changed that a user should know (a volume
  // of a 4-D file, one series of several); empty when nothing.
  const SbString & getReadNote(void) const;

  // Where the values of a file stored uncompressed lie, for reading a
  // part of them by offset: value (0, 0, 0) at byte offset of datafile,
  // x fastest, in the file's byte order (swapped: not this machine's),
  // standing for value * fileslope + fileintercept.
  struct StoredValues {
    SbString datafile;
    uint64_t offset = 0;
    FileValueType type = UINT8;
    SbBool swapped = FALSE;
    double fileslope = 1.0;
    double fileintercept = 0.0;
  };
  // Reads the header of path only, with the checks of a whole read (the
  // dimensions and types, the values' size against the file): the
  // dimensions, box and geometry read as after setUserData(), but no
  // voxels (m_data stays NULL, isValid() FALSE). FALSE, with the error
  // posted, when the header is refused; FALSE without one when the
  // values are not at one offset (compressed): read the file whole.
  SbBool readHeader(const char * path, StoredValues & stored);

protected:
  SoVRMedicalFileReader(void);

  // Reads path into this reader through the protected setters below,
  // posting its own error from source; returns FALSE on failure.
  virtual SbBool readFile(const char * path) = 0;

  // Where errors are reported from, e.g. "SoVRNiftiFileReader::setUserData".
  virtual const char * errorSource(void) const = 0;

  // TRUE for a reader that takes a folder as well as a file.
  virtual SbBool readsFolders(void) const;

  // Checks dims (each 1 to 32766) and the bytes the values need against
  // an upper bound; posts the error and returns FALSE when they break it.
  SbBool checkVolumeSize(const char * path, const int64_t dims[3],
                         unsigned int bytespervalue, uint64_t maxbytes) const;

  // Converts count values of type from values, which the file gives as
  // value * fileslope + fileintercept, into the voxels of this reader.
  // In a readHeader(): takeValues() only records the dimensions and
  // type, and the reader says where the values lie instead of reading
  // them, or returns FALSE without an error when it cannot.
  SbBool readsHeaderOnly(void) const;
  void setStoredValues(const StoredValues & stored);

  SbBool takeValues(const char * path, const void * values, FileValueType type,
                    const SbVec3s & dimensions, double fileslope,
                    double fileintercept);

  // Geometry: spacing in mm, the directions of the stored axes in the
  // patient frame (RAS+) or none, and the patient position (mm, RAS+)
  // of the first voxel's centre or none.
  void setGeometry(const char * path, const SbVec3f & spacing,
                   const SbVec3f * directions, const SbVec3f * origin = NULL);
  void setFormatName(const char * name);
  void setAxisNames(const char * x, const char * y, const char * z);
  void addReadNote(const char * note);
  void setValueUnit(const char * unit);
  // The window getDefaultWindow() gives, as DICOM's centre and width
  // (> 0): c - 0.5 - (w - 1) / 2 to c - 0.5 + (w - 1) / 2.
  void setDefaultWindow(double center, double width);

private:
  friend class SoVRMedicalFileReaderP;
  class SoVRMedicalFileReaderP * pimpl;
};

#endif /* !ORVANE_SOVRMEDICALFILEREADER_H */
