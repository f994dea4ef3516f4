/*
 * Interface between a source of voxels and the data node. A reader is first given its source, then
 * getDataChar() reports extent, value type and dimensions, and getSubSlice() delivers voxels.
 * Subclasses must supply those last two; the protected helpers serve them in reading files.
 */
#ifndef ORVANE_SOVOLUMEREADER_H
#define ORVANE_SOVOLUMEREADER_H

/* Orvane: volume rendering for Coin. */

#include <Inventor/SbBox2s.h>
#include <Inventor/SbBox3f.h>
#include <Inventor/SbBox3s.h>
#include <Inventor/SbVec3s.h>
#include <Inventor/system/inttypes.h>
#include <DarezoZid/nodes/SoVolumeData.h>

class ORVANE_API SoVolumeReader {
public:
  // Passed back by getSubVolumeInfo() to settle whether the voxels are copied and, if not, who
  // frees the buffer.
  enum CopyPolicy {
    COPY,
    NO_COPY,
    NO_COPY_AND_DELETE
  };

  SoVolumeReader(void);
  virtual ~SoVolumeReader();

  virtual void setUserData(void * data);
  virtual int getNumSignificantBits(void);
  virtual void getDataChar(SbBox3f & size, SoVolumeData::DataType & type,
                           SbVec3s & dimensions) = 0;
  // data is passed by value, so the caller must provide the memory: a 16 x 16 cut of 16-bit voxels
  // needs 512 bytes.
  virtual void getSubSlice(const SbBox2s & subslice, int slicenumber,
                           void * data) = 0;
  // This overload hands back a pointer, the next one fills a given buffer. Overriding just one in
  // a subclass hides the other there.
  virtual int getSubVolume(const SbBox3s & subvolume,
                           const SbVec3s & subsamplinglevel, void *& data);
  virtual int getSubVolume(SbBox3s & subvolume, void * data);
  virtual int getSubVolumeInfo(SbBox3s & subvolume,
                               SbVec3s & subsamplinglevel,
                               SbVec3s & realsize, CopyPolicy & policy);

  int setFilename(const char * filename);
  SbVec3s getNumVoxels(const SbVec3s & realsize,
                       const SbVec3s & subsamplinglevel);
  SbVec3s getSizeToAllocate(const SbVec3s & realsize,
                            const SbVec3s & subsamplinglevel);

  // The whole voxel grid, x fastest, once the reader has its data.
  void * m_data;

protected:
  // Sizes and offsets are 64-bit so that files beyond 2 GB can be addressed.
  int64_t fileSize(void);
  void * getBuffer(int64_t offset, unsigned int size);
  int bytesToInt(unsigned char * ptr, int sizebytes);
  void swapBytes(int * intptr, int sizebytes);

private:
  // Private to forbid copying, which would leave two readers sharing one pimpl and one m_data.
  SoVolumeReader(const SoVolumeReader &);
  SoVolumeReader & operator=(const SoVolumeReader &);

  class SoVolumeReaderP * pimpl;
};

#endif /* !ORVANE_SOVOLUMEREADER_H */
