/*!
  \class SoOrthoSliceDetail SoOrthoSliceDetail.h DarezoZid/details/SoOrthoSliceDetail.h
  \brief The voxel under a pick on an SoOrthoSlice.

  A ray pick on an orthogonal slice hits a plane, so the detail describes one
  point: where the pick line meets the slice, the index of the voxel
  there and that voxel's value at full width (8 or 16 bits, no transfer
  function applied). SoOrthoSlice fills it in when it adds the picked point.
*/

#include <DarezoZid/details/SoOrthoSliceDetail.h>

SO_DETAIL_SOURCE(SoOrthoSliceDetail);

// Doc in superclass.
void
SoOrthoSliceDetail::initClass(void)
{
  SO_DETAIL_INIT_CLASS(SoOrthoSliceDetail, SoDetail);
}

/*!
  An empty detail: position, voxel index and value are all zero until
  the slice node writes them.
*/
SoOrthoSliceDetail::SoOrthoSliceDetail(void)
  : objectpos(0.0f, 0.0f, 0.0f), datapos(0, 0, 0), value(0)
{
  assert(SoOrthoSliceDetail::getClassTypeId() != SoType::badType());
}

SoOrthoSliceDetail::~SoOrthoSliceDetail()
{
}

// Doc in superclass.
SoDetail *
SoOrthoSliceDetail::copy(void) const
{
  return new SoOrthoSliceDetail(*this);
}

/*!
  Where the pick line meets the slice plane, in object space.
*/
const SbVec3f &
SoOrthoSliceDetail::getValueObjectPos(void) const
{
  return this->objectpos;
}

/*!
  The index of the voxel at getValueObjectPos().
*/
const SbVec3s &
SoOrthoSliceDetail::getValueDataPos(void) const
{
  return this->datapos;
}

/*!
  The value of the voxel at getValueDataPos(), at full width.
*/
uint32_t
SoOrthoSliceDetail::getValue(void) const
{
  return this->value;
}
