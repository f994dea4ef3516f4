#ifndef ORVANE_PYXVOLUMEFILEFORMAT_H
#define ORVANE_PYXVOLUMEFILEFORMAT_H

/* Orvane: volume rendering for Coin. */

class SoVolumeReader;

// Which reader a volume file needs, and that reader, for
// SoVolumeData::fileName and the tools.
namespace PyxVolumeFileFormat {

enum Format {
  VOL,     // and every file not recognised as another format
  NIFTI,
  NRRD,
  DICOM,   // a DICOM file or a folder holding DICOM files
  UNUSABLE // neither a regular file nor such a folder (FIFO, device, ...)
};

// By the file's signature first and its name second; a folder that
// holds DICOM files is a DICOM series, any other folder UNUSABLE. Opens
// only regular files. A path that cannot be queried is VOL, whose
// reader reports that.
Format detect(const char * path);

// Whether path may be read as a volume: a regular file, a folder of
// DICOM files, or a path that is not there (whose opening reports it).
// Anything else (a FIFO, a device, another folder) is refused with one
// error from source.
bool checkReadable(const char * source, const char * path);

// "VOL", "NIfTI", "NRRD", "DICOM".
const char * formatName(Format format);

// A new reader of the right kind that has read path, or NULL when the
// file could not be read: the reader has then posted the cause.
SoVolumeReader * read(const char * path);

} // namespace PyxVolumeFileFormat

#endif /* !ORVANE_PYXVOLUMEFILEFORMAT_H */
