#ifndef ORVANE_SOVRVOLFILEREADER_H
#define ORVANE_SOVRVOLFILEREADER_H

/* Orvane: volume rendering for Coin. */

#include <DarezoZid/readers/SoVolumeReader.h>

class ORVANE_API SoVRVolFileReader : public SoVolumeReader {
  typedef SoVolumeReader inherited;

public:
  SoVRVolFileReader(void);
  virtual ~SoVRVolFileReader();

  // data is the path of the VOL file, as a C string.
  virtual void setUserData(void * data);
  virtual void getDataChar(SbBox3f & size, SoVolumeData::DataType & type,
                           SbVec3s & dimensions);
  virtual void getSubSlice(const SbBox2s & subslice, int slicenumber,
                           void * data);

  // TRUE once setUserData() has read a file that keeps every limit.
  SbBool isValid(void) const;

private:
  friend class SoVRVolFileReaderP;
  class SoVRVolFileReaderP * pimpl;
};

#endif /* !ORVANE_SOVRVOLFILEREADER_H */
