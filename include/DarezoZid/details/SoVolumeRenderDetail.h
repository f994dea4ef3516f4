/*
 * Gives one kind of volume pick its own Coin type, so code can tell it apart with isOfType(),
 * while all ray and voxel access is inherited.
 */
#ifndef ORVANE_SOVOLUMERENDERDETAIL_H
#define ORVANE_SOVOLUMERENDERDETAIL_H

/* Orvane: volume rendering for Coin. */

#include <DarezoZid/details/SoVolumeDetail.h>

class ORVANE_API SoVolumeRenderDetail : public SoVolumeDetail {
  typedef SoVolumeDetail inherited;

  SO_DETAIL_HEADER(SoVolumeRenderDetail);

public:
  static void initClass(void);
  SoVolumeRenderDetail(void);
  virtual ~SoVolumeRenderDetail();
};

#endif /* !ORVANE_SOVOLUMERENDERDETAIL_H */
