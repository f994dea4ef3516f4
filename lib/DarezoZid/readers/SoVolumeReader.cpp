/*!
  \class SoVolumeReader SoVolumeReader.h DarezoZid/readers/SoVolumeReader.h
  \brief The abstract source of the voxels of an SoVolumeData node.

  The data node relies on two things only: getDataChar(), which tells
  the size box, data type and dimensions, and the public member
  m_data, which must point to the complete voxel grid in memory (x
  fastest, then y, then z, no padding) once the reader has its data.
  Who allocates and releases m_data is up to the subclass; this class
  never releases it. The other operations are there for applications.
*/

#include <DarezoZid/readers/SoVolumeReader.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include <Inventor/SbString.h>
#include <Inventor/errors/SoDebugError.h>

class SoVolumeReaderP {
public:
  SoVolumeReaderP(SoVolumeReader * master) : master(master) {}

  SbString filename;
  SoVolumeReader * master;
};

#define PRIVATE(obj) ((obj)->pimpl)

namespace {

// The size queries are not implemented: they say so and answer no voxels.
SbVec3s
post_stub(const char * source)
{
  SoDebugError::postWarning(source, "not yet implemented, just a stub");
  return SbVec3s(0, 0, 0);
}

} // namespace

SoVolumeReader::SoVolumeReader(void)
  : m_data(NULL)
{
  PRIVATE(this) = new SoVolumeReaderP(this);
}

SoVolumeReader::~SoVolumeReader()
{
  delete PRIVATE(this);
}

/*!
  Hands the reader its source; what \a data is depends on the
  subclass. Does nothing here.
*/
void
SoVolumeReader::setUserData(void * data)
{
}

/*!
  0: every bit of a voxel is significant.
*/
int
SoVolumeReader::getNumSignificantBits(void)
{
  return 0;
}

/*!
  Not supported by this class; returns FALSE.
*/
int
SoVolumeReader::getSubVolume(const SbBox3s & subvolume,
                             const SbVec3s & subsamplinglevel, void *& data)
{
  return FALSE;
}

/*!
  Not supported by this class; returns FALSE.
*/
int
SoVolumeReader::getSubVolume(SbBox3s & subvolume, void * data)
{
  return FALSE;
}

/*!
  Not supported by this class; returns FALSE.
*/
int
SoVolumeReader::getSubVolumeInfo(SbBox3s & subvolume,
                                 SbVec3s & subsamplinglevel,
                                 SbVec3s & realsize, CopyPolicy & policy)
{
  return FALSE;
}

/*!
  Stores the name of the file the reader works on; returns 0.
*/
int
SoVolumeReader::setFilename(const char * filename)
{
  PRIVATE(this)->filename = filename ? filename : "";
  return 0;
}

/*!
  Not implemented; returns (0, 0, 0).
*/
SbVec3s
SoVolumeReader::getNumVoxels(const SbVec3s & realsize,
                             const SbVec3s & subsamplinglevel)
{
  return post_stub("SoVolumeReader::getNumVoxels");
}

/*!
  Not implemented; returns (0, 0, 0).
*/
SbVec3s
SoVolumeReader::getSizeToAllocate(const SbVec3s & realsize,
                                  const SbVec3s & subsamplinglevel)
{
  return post_stub("SoVolumeReader::getSizeToAllocate");
}

/*!
  The size in bytes of the file set with setFilename(), or -1 after an
  error message when it cannot be queried.
*/
int64_t
SoVolumeReader::fileSize(void)
{
  const char * name = PRIVATE(this)->filename.getString();
  struct stat buf;
  if (stat(name, &buf) != 0) {
    SoDebugError::post("SoVolumeReader::fileSize", "couldn't stat() '%s': %s",
                       name, strerror(errno));
    return -1;
  }
  return int64_t(buf.st_size);
}

/*!
  Not supported by this class; returns NULL.
*/
void *
SoVolumeReader::getBuffer(int64_t offset, unsigned int size)
{
  return NULL;
}

/*!
  Not supported by this class; returns 0.
*/
int
SoVolumeReader::bytesToInt(unsigned char * ptr, int sizebytes)
{
  return 0;
}

/*!
  Not supported by this class; does nothing.
*/
void
SoVolumeReader::swapBytes(int * intptr, int sizebytes)
{
}

#undef PRIVATE
