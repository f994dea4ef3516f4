#ifndef ORVANE_SOVRSEGYFILEREADER_H
#define ORVANE_SOVRSEGYFILEREADER_H

/* Orvane: volume rendering for Coin. */

#include <DarezoZid/readers/SoVRMedicalFileReader.h>

// Reads post-stack 3D seismic cubes from SEG-Y files through segyio:
// x along the inlines' numbers, y along the crosslines', z down the
// samples of each trace. Built when ORVANE_HAVE_SEGY_READER is defined.
class ORVANE_API SoVRSegyFileReader : public SoVRMedicalFileReader {
  typedef SoVRMedicalFileReader inherited;

public:
  SoVRSegyFileReader(void);
  virtual ~SoVRSegyFileReader();

protected:
  virtual SbBool readFile(const char * path);
  virtual const char * errorSource(void) const;
};

#endif /* !ORVANE_SOVRSEGYFILEREADER_H */
