/*
 * Describes a pick through a volume as a ray segment and the voxels along it. setDetails() comes
 * first, with both ray ends, the traversal state and the node that was hit; the profile getters
 * then answer from what the private object holds.
 */
#ifndef ORVANE_SOVOLUMEDETAIL_H
#define ORVANE_SOVOLUMEDETAIL_H

/* Orvane: volume rendering for Coin. */

#include <Inventor/details/SoDetail.h>
#include <Inventor/details/SoSubDetail.h>
#include <Inventor/SbVec3f.h>
#include <Inventor/SbVec3s.h>
#include <Inventor/system/inttypes.h>
#include <DarezoZid/Basic.h>

class SoNode;
class SoState;

class ORVANE_API SoVolumeDetail : public SoDetail {
  typedef SoDetail inherited;

  SO_DETAIL_HEADER(SoVolumeDetail);

public:
  static void initClass(void);
  SoVolumeDetail(void);
  /* Copying is written by hand because the data sits behind pimpl: the implicit versions would
     copy just the pointer and leave two details sharing one private object. */
  SoVolumeDetail(const SoVolumeDetail & other);
  SoVolumeDetail & operator=(const SoVolumeDetail & other);
  virtual ~SoVolumeDetail();

  virtual SoDetail * copy(void) const;

  void setDetails(const SbVec3f & raystart, const SbVec3f & rayend,
                  SoState * state, SoNode * caller);
  SbBool isAttached(void) const;

  void getProfileObjectPos(SbVec3f profile[2]) const;
  /* The default NULL lets a caller ask for the return value alone, without receiving the end
     voxels. */
  int getProfileDataPos(SbVec3s profile[2] = NULL) const;
  uint32_t getProfileValue(int index, SbVec3s * voxelpos = NULL,
                           SbVec3f * objectpos = NULL,
                           SbBool flag = FALSE) const;
  SbBool getFirstNonTransparentValue(uint32_t * value = NULL,
                                     SbVec3s * voxelpos = NULL,
                                     SbVec3f * objectpos = NULL,
                                     SbBool flag = FALSE) const;

private:
  class SoVolumeDetailP * pimpl;
  friend class SoVolumeDetailP;
};

#endif /* !ORVANE_SOVOLUMEDETAIL_H */
