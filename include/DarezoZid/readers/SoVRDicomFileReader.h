#ifndef ORVANE_SOVRDICOMFILEREADER_H
#define ORVANE_SOVRDICOMFILEREADER_H

/* Orvane: volume rendering for Coin. */

#include <Inventor/lists/SbList.h>

#include <DarezoZid/readers/SoVRMedicalFileReader.h>

// Reads DICOM images through GDCM: a single slice, a multi-frame file,
// or a series of slices from a folder. Built when
// ORVANE_HAVE_DICOM_READER is defined.
class ORVANE_API SoVRDicomFileReader : public SoVRMedicalFileReader {
  typedef SoVRMedicalFileReader inherited;

public:
  SoVRDicomFileReader(void);
  virtual ~SoVRDicomFileReader();

  // TRUE when folder or one of its subfolders holds a regular file that
  // starts like a DICOM file (the DICM marker after the 128-byte
  // preamble): a folder to read as a series.
  static SbBool holdsDicomFiles(const char * folder);
  // What a search of folder and its subfolders finds, in words, for
  // telling why a folder is no series: "an empty folder, no DICOM
  // series", "a folder with no DICOM file: searched 12 files in 3
  // folders, it and its subfolders".
  static SbString describeFolder(const char * folder);

  // The series of folder and its subfolders, ranked as the reader
  // chooses: the one read by default (the most files; on a tie, the
  // smallest UID) first. For each: its Series Instance UID, its file
  // count, and its Modality and Series Description ("CT, HEAD 5MM";
  // empty where the files have neither). FALSE, with the cause posted,
  // when the folder holds no series.
  static SbBool findSeries(const char * folder, SbList<SbString> & uids, SbList<int> & files,
                           SbList<SbString> & descriptions);
  // The series to read from a folder, by its Series Instance UID; empty
  // (the default) reads the one with the most files. A folder without
  // it is not read: the error names the series it holds.
  void setSeries(const SbString & uid);
  const SbString & getSeries(void) const { return this->series; }

protected:
  virtual SbBool readFile(const char * path);
  virtual const char * errorSource(void) const;
  virtual SbBool readsFolders(void) const;

private:
  SbBool readImageFile(const char * path);
  SbBool readSeriesFolder(const char * path);

  SbString series;
};

#endif /* !ORVANE_SOVRDICOMFILEREADER_H */
