/*!
  \class SoVolumeSkinDetail SoVolumeSkinDetail.h DarezoZid/details/SoVolumeSkinDetail.h
  \brief The profile detail of a ray pick on an SoVolumeSkin.

  It adds nothing to SoVolumeDetail; its type tells the application
  which kind of shape was picked. A copy() of it is a plain
  SoVolumeDetail with the same profile.
*/

#include <DarezoZid/details/SoVolumeSkinDetail.h>

#include <cassert>

SO_DETAIL_SOURCE(SoVolumeSkinDetail);

// Doc in superclass.
void
SoVolumeSkinDetail::initClass(void)
{
  SO_DETAIL_INIT_CLASS(SoVolumeSkinDetail, SoVolumeDetail);
}

SoVolumeSkinDetail::SoVolumeSkinDetail(void)
{
  assert(SoVolumeSkinDetail::getClassTypeId() != SoType::badType() &&
         "you forgot init()!");
}

SoVolumeSkinDetail::~SoVolumeSkinDetail()
{
}
