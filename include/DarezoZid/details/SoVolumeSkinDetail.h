/*
 * Adds only a distinct Coin type to SoVolumeDetail; initClass() has to run after the parent's,
 * because registration looks up the parent type.
 */
#ifndef ORVANE_SOVOLUMESKINDETAIL_H
#define ORVANE_SOVOLUMESKINDETAIL_H

/* Orvane: volume rendering for Coin. */

#include <DarezoZid/details/SoVolumeDetail.h>

class ORVANE_API SoVolumeSkinDetail : public SoVolumeDetail {
  typedef SoVolumeDetail inherited;

  SO_DETAIL_HEADER(SoVolumeSkinDetail);

public:
  static void initClass(void);
  SoVolumeSkinDetail(void);
  virtual ~SoVolumeSkinDetail();
};

#endif /* !ORVANE_SOVOLUMESKINDETAIL_H */
