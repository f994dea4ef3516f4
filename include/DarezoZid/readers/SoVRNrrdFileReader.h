#ifndef ORVANE_SOVRNRRDFILEREADER_H
#define ORVANE_SOVRNRRDFILEREADER_H

/* Orvane: volume rendering for Coin. */

#include <DarezoZid/readers/SoVRMedicalFileReader.h>

// Reads NRRD files (.nrrd, and .nhdr headers with detached data)
// through teem. Built when ORVANE_HAVE_NRRD_READER is defined.
class ORVANE_API SoVRNrrdFileReader : public SoVRMedicalFileReader {
  typedef SoVRMedicalFileReader inherited;

public:
  SoVRNrrdFileReader(void);
  virtual ~SoVRNrrdFileReader();

protected:
  virtual SbBool readFile(const char * path);
  virtual const char * errorSource(void) const;
};

#endif /* !ORVANE_SOVRNRRDFILEREADER_H */
