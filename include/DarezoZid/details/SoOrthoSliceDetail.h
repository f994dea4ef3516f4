/*
 * Records what a pick on an orthogonal slice hit: a point in object space, a voxel position and
 * the value there. Readers get const access only; there is no public setter, so the befriended
 * slice classes write the private fields directly.
 */
#ifndef ORVANE_SOORTHOSLICEDETAIL_H
#define ORVANE_SOORTHOSLICEDETAIL_H

/* Orvane: volume rendering for Coin. */

#include <Inventor/details/SoDetail.h>
#include <Inventor/details/SoSubDetail.h>
#include <Inventor/SbVec3f.h>
#include <Inventor/SbVec3s.h>
#include <Inventor/system/inttypes.h>
#include <DarezoZid/Basic.h>

class ORVANE_API SoOrthoSliceDetail : public SoDetail {
  typedef SoDetail inherited;

  SO_DETAIL_HEADER(SoOrthoSliceDetail);

public:
  static void initClass(void);
  SoOrthoSliceDetail(void);
  virtual ~SoOrthoSliceDetail();

  /* Returns a new object that the caller owns, so a field added to this class has to be carried
     over here too. */
  virtual SoDetail * copy(void) const;

  const SbVec3f & getValueObjectPos(void) const;
  const SbVec3s & getValueDataPos(void) const;
  uint32_t getValue(void) const;

private:
  friend class SoOrthoSlice;
  friend class SoOrthoSliceP;

  SbVec3f objectpos;
  SbVec3s datapos;
  uint32_t value;
};

#endif /* !ORVANE_SOORTHOSLICEDETAIL_H */
