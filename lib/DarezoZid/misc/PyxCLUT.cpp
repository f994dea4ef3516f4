/*!
  \class PyxCLUT PyxCLUT.h DarezoZid/misc/PyxCLUT.h
  \brief A colour lookup table from palette indices to RGBA bytes.

  A table is made from 256 predefined RGBA entries or from a transfer
  function's explicit float map. Entries outside the transparency
  thresholds are transparent black; then the alpha policy is applied to
  every entry. The resulting bytes serve both the CPU conversion of
  voxels and the GPU palette lookup.

  The class is kept in three files: the table itself here, the shared
  cache of tables per transfer function in PyxCLUTCache.cpp, and the
  palette decision and GPU activation in PyxCLUTActivation.cpp.

  No locks: tables are used from renders under PyxGlobalRenderLock and
  from Coin's context callbacks.
*/

#include "DarezoZid/misc/PyxCLUT.h"

#include <cassert>
#include <cstring>

#include "DarezoZid/misc/PyxUtil.h"

// ----------------------------------------------------------------------
// Construction and settings.

/*!
  A table over \a nrentries RGBA byte entries at \a rgba (copied).
*/
PyxCLUT::PyxCLUT(unsigned int n, const uint8_t * rgba, AlphaUse policy)
  : nrentries(n), nrcomponents(4), datatype(INTS), alphause(policy),
    indexshift(0), indexoffset(0)
{
  this->intdata.assign(rgba, rgba + size_t(n) * 4);
  this->initialize();
}

/*!
  A table over \a nrentries entries of \a nrcomponents floats each (1:
  one value for all four channels, 2: luminance and alpha, 4: RGBA),
  copied from \a values.
*/
PyxCLUT::PyxCLUT(unsigned int n, unsigned int components, const float * values,
                 AlphaUse policy)
  : nrentries(n), nrcomponents(components), datatype(FLOATS), alphause(policy),
    indexshift(0), indexoffset(0)
{
  assert(components == 1 || components == 2 || components == 4);
  this->floatdata.assign(values, values + size_t(n) * components);
  this->initialize();
}

void
PyxCLUT::initialize(void)
{
  this->refcount = 0;
  const uint8_t * bytes = this->datatype == INTS
    ? this->intdata.data()
    : reinterpret_cast<const uint8_t *>(this->floatdata.data());
  const size_t length = this->datatype == INTS
    ? this->intdata.size()
    : this->floatdata.size() * sizeof(float);
  this->checksum = PyxUtil::checksum(bytes, uint32_t(length));
  this->transparencythresholds[0] = 0;
  this->transparencythresholds[1] = this->nrentries - 1;
  this->regenerateGLColors();
}

PyxCLUT::~PyxCLUT()
{
  this->releaseContextTextures();
  this->releaseContextStorages();
}

void
PyxCLUT::ref(void) const
{
  this->refcount++;
}

/*!
  Releases one reference; the table is destroyed with the last one.
*/
void
PyxCLUT::unref(void) const
{
  this->refcount--;
  assert(this->refcount >= 0 && "this->refcount >= 0");
  if (this->refcount == 0) delete this;
}

/*!
  Makes entries \a low to \a high (inclusive) the visible ones; the
  others become transparent black before the alpha policy.
*/
void
PyxCLUT::setTransparencyThresholds(uint32_t low, uint32_t high)
{
  if (this->transparencythresholds[0] == low && this->transparencythresholds[1] == high) return;
  this->transparencythresholds[0] = low;
  this->transparencythresholds[1] = high;
  this->regenerateGLColors();
}

void
PyxCLUT::getTransparencyThresholds(uint32_t & low, uint32_t & high) const
{
  low = this->transparencythresholds[0];
  high = this->transparencythresholds[1];
}

void
PyxCLUT::setAlphaUse(AlphaUse policy)
{
  if (this->alphause == policy) return;
  this->alphause = policy;
  this->regenerateGLColors();
}

void
PyxCLUT::setIndexMapping(int shift, int offset)
{
  this->indexshift = shift;
  this->indexoffset = offset;
}

uint8_t
PyxCLUT::floatToByte(float value)
{
  const float scaled = value * 255.0f;
  if (!(scaled > 0.0f)) return 0; // also NaN
  if (scaled >= 255.0f) return 255;
  return uint8_t(scaled);
}

// The entry before thresholds and alpha policy.
void
PyxCLUT::sourceEntry(unsigned int idx, uint8_t rgba[4]) const
{
  if (this->datatype == INTS) {
    memcpy(rgba, &this->intdata[size_t(idx) * 4], 4);
    return;
  }
  const float * v = &this->floatdata[size_t(idx) * this->nrcomponents];
  switch (this->nrcomponents) {
  case 1:
    rgba[0] = rgba[1] = rgba[2] = rgba[3] = PyxCLUT::floatToByte(v[0]);
    break;
  case 2:
    rgba[0] = rgba[1] = rgba[2] = PyxCLUT::floatToByte(v[0]);
    rgba[3] = PyxCLUT::floatToByte(v[1]);
    break;
  default:
    for (int c = 0; c < 4; c++) rgba[c] = PyxCLUT::floatToByte(v[c]);
    break;
  }
}

void
PyxCLUT::regenerateGLColors(void)
{
  this->glcolors.resize(size_t(this->nrentries) * 4);
  const uint32_t low = this->transparencythresholds[0];
  const uint32_t high = this->transparencythresholds[1];
  for (unsigned int i = 0; i < this->nrentries; i++) {
    uint8_t * entry = &this->glcolors[size_t(i) * 4];
    if (i < low || i > high) memset(entry, 0, 4);
    else this->sourceEntry(i, entry);

    switch (this->alphause) {
    case ALPHA_OPAQUE: entry[3] = 255; break;
    case ALPHA_BINARY: entry[3] = entry[3] ? 255 : 0; break;
    default: break;
    }
  }
  this->releaseContextTextures();
}

/*!
  Copies entry \a idx. An index at or beyond the number of entries gives
  transparent black.
*/
void
PyxCLUT::lookupRGBA(unsigned int idx, uint8_t rgba[4]) const
{
  if (idx >= this->nrentries) {
    rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0;
    return;
  }
  memcpy(rgba, &this->glcolors[size_t(idx) * 4], 4);
}

const uint8_t *
PyxCLUT::getRGBATable(void) const
{
  return this->glcolors.data();
}

/*!
  Tables are equal when they hold the same source data (by checksum and
  layout) with the same thresholds and alpha policy.
*/
SbBool
PyxCLUT::operator==(const PyxCLUT & other) const
{
  if (this == &other) return TRUE;
  // The same bytes can be read with another layout (colorMapType).
  if (this->nrentries != other.nrentries ||
      this->nrcomponents != other.nrcomponents ||
      this->datatype != other.datatype) return FALSE;
  if (this->checksum != other.checksum) return FALSE;
  return
    this->transparencythresholds[0] == other.transparencythresholds[0] &&
    this->transparencythresholds[1] == other.transparencythresholds[1] &&
    this->alphause == other.alphause;
}

SbBool
PyxCLUT::operator!=(const PyxCLUT & other) const
{
  return !(*this == other);
}
