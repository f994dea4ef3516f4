/*!
  \class SoVolumeRenderDetail SoVolumeRenderDetail.h DarezoZid/details/SoVolumeRenderDetail.h
  \brief The profile detail of a ray pick on an SoVolumeRender.

  It adds nothing to SoVolumeDetail; its type tells the application
  which kind of shape was picked. A copy() of it is a plain
  SoVolumeDetail with the same profile.
*/

#include <DarezoZid/details/SoVolumeRenderDetail.h>

#include <cassert>

SO_DETAIL_SOURCE(SoVolumeRenderDetail);

// Doc in superclass.
void
SoVolumeRenderDetail::initClass(void)
{
  SO_DETAIL_INIT_CLASS(SoVolumeRenderDetail, SoVolumeDetail);
}

SoVolumeRenderDetail::SoVolumeRenderDetail(void)
{
  assert(SoVolumeRenderDetail::getClassTypeId() != SoType::badType() &&
         "you forgot init()!");
}

SoVolumeRenderDetail::~SoVolumeRenderDetail()
{
}
