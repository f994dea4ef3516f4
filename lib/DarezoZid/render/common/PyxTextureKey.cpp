/*!
  \class PyxTextureKey PyxTextureKey.h DarezoZid/render/common/PyxTextureKey.h
  \brief Identifies the tile a texture object holds.

  Keys are compared field by field; the hash is a plain sum, which is
  cheap and spreads the tiles of one volume well enough over the
  registry's buckets.
*/

#include "DarezoZid/render/common/PyxTextureKey.h"

PyxTextureKey::PyxTextureKey(void)
  : volumeid(0), axis(NO_AXIS), pageidx(NO_PAGE)
{
}

PyxTextureKey::PyxTextureKey(uint32_t volumeid, const SbBox3s & cutcube,
                             const SbBox2s & cutpage, int axis, int pageidx)
  : volumeid(volumeid), cutcube(cutcube), cutpage(cutpage), axis(axis),
    pageidx(pageidx)
{
}

uint32_t
PyxTextureKey::hash(void) const
{
  uint32_t sum = this->volumeid;
  if (this->axis != NO_AXIS) sum += uint32_t(this->axis);
  if (this->pageidx != NO_PAGE) sum += uint32_t(this->pageidx);
  if (!this->cutcube.isEmpty()) {
    short b[6];
    this->cutcube.getBounds(b[0], b[1], b[2], b[3], b[4], b[5]);
    for (int i = 0; i < 6; i++) sum += uint32_t(int32_t(b[i]));
  }
  if (!this->cutpage.isEmpty()) {
    short b[4];
    this->cutpage.getBounds(b[0], b[1], b[2], b[3]);
    for (int i = 0; i < 4; i++) sum += uint32_t(int32_t(b[i]));
  }
  return sum;
}

SbBool
PyxTextureKey::operator==(const PyxTextureKey & other) const
{
  return this->volumeid == other.volumeid &&
    this->cutcube == other.cutcube &&
    this->cutpage == other.cutpage &&
    this->axis == other.axis &&
    this->pageidx == other.pageidx;
}

SbBool
PyxTextureKey::operator!=(const PyxTextureKey & other) const
{
  return !(*this == other);
}
