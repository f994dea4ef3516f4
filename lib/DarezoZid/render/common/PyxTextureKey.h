#ifndef ORVANE_PYXTEXTUREKEY_H
#define ORVANE_PYXTEXTUREKEY_H

/* Orvane: volume rendering for Coin. */

#include <Inventor/SbBox2s.h>
#include <Inventor/SbBox3s.h>
#include <Inventor/system/inttypes.h>
#include <DarezoZid/Basic.h>

// What a texture object is a texture of: one tile of one volume, a
// sub-cube (3D) or a page rectangle of one layer (2D).
class PyxTextureKey {
public:
  enum { NO_AXIS = -1, NO_PAGE = 2147483647 };

  PyxTextureKey(void);
  PyxTextureKey(uint32_t volumeid, const SbBox3s & cutcube, const SbBox2s & cutpage,
                int axis, int pageidx);

  // The sum of the key's integers, wrapping; the parts not in use (axis
  // and page of 3D tiles, the empty box) do not take part.
  uint32_t hash(void) const;

  SbBool operator==(const PyxTextureKey & other) const;
  SbBool operator!=(const PyxTextureKey & other) const;

  uint32_t volumeid;
  SbBox3s cutcube;
  SbBox2s cutpage;
  int axis;
  int pageidx;
};

#endif /* !ORVANE_PYXTEXTUREKEY_H */
