/*!
  \class SoObliqueSliceDetail SoObliqueSliceDetail.h DarezoZid/details/SoObliqueSliceDetail.h
  \brief The voxel under a pick on an SoObliqueSlice.

  A ray pick on an oblique slice hits a plane, so the detail describes one
  point: where the pick line meets the slice, the index of the voxel
  there and that voxel's value at full width (8 or 16 bits, no transfer
  function applied). SoObliqueSlice fills it in when it adds the picked point.
*/

#include <DarezoZid/details/SoObliqueSliceDetail.h>

SO_DETAIL_SOURCE(SoObliqueSliceDetail);

// Doc in superclass.
void
SoObliqueSliceDetail::initClass(void)
{
  SO_DETAIL_INIT_CLASS(SoObliqueSliceDetail, SoDetail);
}

/*!
  An empty detail: position, voxel index and value are all zero until
  the slice node writes them.
*/
SoObliqueSliceDetail::SoObliqueSliceDetail(void)
  : objectpos(0.0f, 0.0f, 0.0f), datapos(0, 0, 0), value(0)
{
  assert(SoObliqueSliceDetail::getClassTypeId() != SoType::badType());
}

SoObliqueSliceDetail::~SoObliqueSliceDetail()
{
}

// Doc in superclass.
SoDetail *
SoObliqueSliceDetail::copy(void) const
{
  return new SoObliqueSliceDetail(*this);
}

/*!
  Where the pick line meets the slice plane, in object space.
*/
const SbVec3f &
SoObliqueSliceDetail::getValueObjectPos(void) const
{
  return this->objectpos;
}

/*!
  The index of the voxel at getValueObjectPos().
*/
const SbVec3s &
SoObliqueSliceDetail::getValueDataPos(void) const
{
  return this->datapos;
}

/*!
  The value of the voxel at getValueDataPos(), at full width.
*/
uint32_t
SoObliqueSliceDetail::getValue(void) const
{
  return this->value;
}
