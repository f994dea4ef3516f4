#ifndef ORVANE_SOVRNIFTIFILEREADER_H
#define ORVANE_SOVRNIFTIFILEREADER_H

/* Orvane: volume rendering for Coin. */

#include <DarezoZid/readers/SoVRMedicalFileReader.h>

// Reads NIfTI-1 and NIfTI-2 files (.nii, .nii.gz, .hdr/.img pairs)
// through nifticlib. Built when ORVANE_HAVE_NIFTI_READER is defined.
class ORVANE_API SoVRNiftiFileReader : public SoVRMedicalFileReader {
  typedef SoVRMedicalFileReader inherited;

public:
  SoVRNiftiFileReader(void);
  virtual ~SoVRNiftiFileReader();

  // TRUE when the file at path starts like a NIfTI-1 or NIfTI-2 header
  // (gzip-compressed or not).
  static SbBool isNiftiFile(const char * path);

protected:
  virtual SbBool readFile(const char * path);
  virtual const char * errorSource(void) const;
};

#endif /* !ORVANE_SOVRNIFTIFILEREADER_H */
