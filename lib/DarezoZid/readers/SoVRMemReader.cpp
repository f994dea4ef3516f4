/*!
  \class SoVRMemReader SoVRMemReader.h DarezoZid/readers/SoVRMemReader.h
  \brief Reads a volume from a buffer in memory.

  SoVolumeData::setVolumeData() hands the application's buffer to one
  of these; no copy is made, and the buffer stays the application's.
*/

#include "DarezoZid/readers/SoVRMemReader.h"

#include "DarezoZid/readers/PyxReaderUtil.h"

class SoVRMemReaderP {
public:
  SoVRMemReaderP(SoVRMemReader * master)
    : dimensions(0, 0, 0), datatype(SoVolumeData::UNSIGNED_8BIT), master(master) {}

  SbVec3s dimensions;
  SoVolumeData::DataType datatype;
  SoVRMemReader * master;
};

#define PRIVATE(obj) ((obj)->pimpl)

SoVRMemReader::SoVRMemReader(void)
{
  PRIVATE(this) = new SoVRMemReaderP(this);
}

SoVRMemReader::~SoVRMemReader()
{
  delete PRIVATE(this);
}

// Doc in superclass. The buffer comes through setData().
void
SoVRMemReader::setUserData(void * data)
{
}

/*!
  Reports the stored type and dimensions, and the box centred on the
  origin whose longest axis spans -1 to 1. Without voxels (all
  dimensions 0) the box is empty.
*/
void
SoVRMemReader::getDataChar(SbBox3f & size, SoVolumeData::DataType & type,
                           SbVec3s & dimensions)
{
  type = PRIVATE(this)->datatype;
  dimensions = PRIVATE(this)->dimensions;
  size = PyxReaderUtil::centredBox(dimensions, SbVec3f(1.0f, 1.0f, 1.0f));
}

/*!
  Copies the sub-page \a subslice of Z layer \a slicenumber, with its
  one-voxel border, into \a data, which must be large enough.
*/
void
SoVRMemReader::getSubSlice(const SbBox2s & subslice, int slicenumber,
                           void * data)
{
  PyxReaderUtil::copySubSlice(this->m_data, PRIVATE(this)->dimensions,
                              PyxReaderUtil::bytesPerVoxel(PRIVATE(this)->datatype),
                              subslice, slicenumber, data);
}

/*!
  Points the reader at \a data, a grid of \a dimensions voxels of
  \a type. The buffer is not copied.
*/
void
SoVRMemReader::setData(const SbVec3s & dimensions, void * data,
                       SoVolumeData::DataType type)
{
  PRIVATE(this)->dimensions = dimensions;
  PRIVATE(this)->datatype = type;
  this->m_data = data;
}

#undef PRIVATE
