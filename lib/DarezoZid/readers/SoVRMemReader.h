#ifndef ORVANE_SOVRMEMREADER_H
#define ORVANE_SOVRMEMREADER_H

/* Orvane: volume rendering for Coin. */

#include <DarezoZid/readers/SoVolumeReader.h>

// The reader over an application's voxel buffer, which SoVolumeData
// uses for setVolumeData(). It never owns the buffer.
class SoVRMemReader : public SoVolumeReader {
  typedef SoVolumeReader inherited;

public:
  SoVRMemReader(void);
  virtual ~SoVRMemReader();

  virtual void setUserData(void * data);
  virtual void getDataChar(SbBox3f & size, SoVolumeData::DataType & type,
                           SbVec3s & dimensions);
  virtual void getSubSlice(const SbBox2s & subslice, int slicenumber,
                           void * data);

  void setData(const SbVec3s & dimensions, void * data,
               SoVolumeData::DataType type);

private:
  class SoVRMemReaderP * pimpl;
};

#endif /* !ORVANE_SOVRMEMREADER_H */
