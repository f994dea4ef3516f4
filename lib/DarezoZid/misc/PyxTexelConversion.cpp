/*!
  \class PyxTexelConversion PyxTexelConversion.h DarezoZid/misc/PyxTexelConversion.h
  \brief The per-voxel loops of the texel conversion.

  The voxel chunk's conversion decides what to build and these loops
  build it. Every loop reads voxels through a 256-entry map computed
  once per conversion, so the transfer function's shift and offset and
  the table bounds are dealt with outside the loops.
*/

#include "DarezoZid/misc/PyxTexelConversion.h"

#include <cstring>

#include "DarezoZid/misc/PyxCentralDifferenceGradient.h"
#include "DarezoZid/misc/PyxVoxelLayout.h"

namespace {

inline uint32_t
alphaMask(void)
{
  const uint8_t bytes[4] = { 0, 0, 0, 0xff };
  uint32_t mask;
  memcpy(&mask, bytes, 4);
  return mask;
}

inline size_t
voxelRowOffset(const SbVec3s & dims, SbBool flipped, int y, int z)
{
  const int row = flipped ? (dims[1] - 1 - y) : y;
  return PyxVoxelLayout::index(0, row, z, dims);
}

inline size_t
texelRowOffset(const SbVec3s & texdims, int y, int z)
{
  return PyxVoxelLayout::index(0, y, z, texdims);
}

// Index maps are arithmetic modulo 256: base + v * step for a shift from
// 0 up, base + (v >> rshift) for a right shift. Rows of such maps convert
// with arithmetic the compiler vectorises (a plain copy for the
// identity) instead of a lookup per voxel.
struct ArithmeticMap {
  explicit ArithmeticMap(const uint8_t map[256])
    : base(map[0]), step(uint8_t(map[1] - map[0])), rshift(0), arithmetic(FALSE)
  {
    this->arithmetic = this->matches(map);
    for (int r = 1; r < 8 && !this->arithmetic; r++) {
      this->step = 1;
      this->rshift = r;
      this->arithmetic = this->matches(map);
    }
  }
  uint8_t at(unsigned int v) const {
    return (this->rshift > 0) ? uint8_t(this->base + (v >> this->rshift))
      : uint8_t(this->base + v * this->step);
  }
  SbBool matches(const uint8_t map[256]) const {
    for (unsigned int v = 0; v < 256; v++) {
      if (map[v] != this->at(v)) return FALSE;
    }
    return TRUE;
  }
  SbBool isIdentity(void) const {
    return this->arithmetic && this->base == 0 && this->step == 1 && this->rshift == 0;
  }

  uint8_t base, step;
  int rshift;
  SbBool arithmetic;
};

// Maps one row of voxels to RGBA texels; returns the OR of every texel
// written, so that the caller can tell whether any alpha was non-zero.
inline uint32_t
convertRGBARow(const uint8_t * src, uint32_t * dst, int n, const uint32_t map[256])
{
  uint32_t seen = 0;
  for (int i = 0; i < n; i++) {
    const uint32_t t = map[src[i]];
    dst[i] = t;
    seen |= t;
  }
  return seen;
}

inline void
convertIndexRow(const uint8_t * src, uint8_t * dst, int n, const uint8_t map[256],
                const ArithmeticMap & arith)
{
  const uint8_t base = arith.base, step = arith.step;
  const int rshift = arith.rshift;
  if (arith.isIdentity()) {
    memcpy(dst, src, size_t(n));
  }
  else if (arith.arithmetic && rshift == 0) {
    for (int i = 0; i < n; i++) dst[i] = uint8_t(base + src[i] * step);
  }
  else if (arith.arithmetic) {
    for (int i = 0; i < n; i++) dst[i] = uint8_t(base + (src[i] >> rshift));
  }
  else {
    for (int i = 0; i < n; i++) dst[i] = map[src[i]];
  }
}

// The rows around row (y, z) of a box, found once per row so that the
// central differences of the row's voxels need no bounds tests but at
// its two ends. A neighbour beyond a face is the voxel on the face, as
// PyxGradient::getVoxel() reads it; y is mirrored with the rows.
class GradientRow {
public:
  GradientRow(const uint8_t * voxels, const SbVec3s & dims, SbBool flipped, int y, int z)
    : n(dims[0]) {
    const int ylow = (y > 0) ? y - 1 : 0, yhigh = (y + 1 < dims[1]) ? y + 1 : dims[1] - 1;
    const int zlow = (z > 0) ? z - 1 : 0, zhigh = (z + 1 < dims[2]) ? z + 1 : dims[2] - 1;
    this->row = voxels + voxelRowOffset(dims, flipped, y, z);
    this->ylow = voxels + voxelRowOffset(dims, flipped, ylow, z);
    this->yhigh = voxels + voxelRowOffset(dims, flipped, yhigh, z);
    this->zlow = voxels + voxelRowOffset(dims, flipped, y, zlow);
    this->zhigh = voxels + voxelRowOffset(dims, flipped, y, zhigh);
  }

  SbVec3f gradient(int x) const {
    const int xlow = (x > 0) ? x - 1 : 0;
    const int xhigh = (x + 1 < this->n) ? x + 1 : this->n - 1;
    return PyxCentralDifferenceGradient::normalised(
      int(this->row[xlow]) - int(this->row[xhigh]),
      int(this->ylow[x]) - int(this->yhigh[x]),
      int(this->zlow[x]) - int(this->zhigh[x]));
  }

  const uint8_t * row;

private:
  int n;
  const uint8_t * ylow;
  const uint8_t * yhigh;
  const uint8_t * zlow;
  const uint8_t * zhigh;
};

inline uint8_t
compressedComponent(float g)
{
  return uint8_t((g * 255.0f + 255.0f) / 2.0f);
}

} // namespace

int64_t
PyxTexelConversion::tableIndex(unsigned int v, int shift, int offset)
{
  // v has at most 8 bits: beyond a shift of 48 the index is far past any
  // table and its low byte is 0 either way, so the shift saturates there.
  if (shift > 48) shift = 48;
  if (shift < -63) shift = -63;
  const int64_t value = int64_t(v);
  const int64_t shifted = (shift >= 0) ? (value << shift) : (value >> -shift);
  return shifted + int64_t(offset);
}

uint8_t
PyxTexelConversion::paletteByte(unsigned int v, int shift, int offset)
{
  // Two's complement: the low byte is the non-negative residue mod 256.
  return uint8_t(uint64_t(tableIndex(v, shift, offset)) & 0xff);
}

void
PyxTexelConversion::makePaletteMap(int shift, int offset, uint8_t map[256])
{
  for (unsigned int v = 0; v < 256; v++) map[v] = paletteByte(v, shift, offset);
}

void
PyxTexelConversion::makeRGBAMap(int shift, int offset, const uint8_t * table,
                                unsigned int nrentries, uint32_t map[256])
{
  for (unsigned int v = 0; v < 256; v++) {
    const int64_t idx = tableIndex(v, shift, offset);
    map[v] = 0;
    if (idx >= 0 && idx < int64_t(nrentries)) memcpy(&map[v], table + idx * 4, 4);
  }
}

void
PyxTexelConversion::highBytes(const uint16_t * src, size_t count, uint8_t * dst)
{
  for (size_t i = 0; i < count; i++) dst[i] = uint8_t(src[i] >> 8);
}

SbBool
PyxTexelConversion::pageToRGBA(const uint8_t * voxels, int w, int h,
                               const uint32_t map[256], uint32_t * texels,
                               int rowlength)
{
  uint32_t seen = 0;
  for (int j = 0; j < h; j++) {
    seen |= convertRGBARow(voxels + size_t(j) * w, texels + size_t(j) * rowlength, w, map);
  }
  return (seen & alphaMask()) != 0;
}

void
PyxTexelConversion::pageToIndex(const uint8_t * voxels, int w, int h,
                                const uint8_t map[256], uint8_t * texels,
                                int rowlength)
{
  const ArithmeticMap arith(map);
  for (int j = 0; j < h; j++) {
    convertIndexRow(voxels + size_t(j) * w, texels + size_t(j) * rowlength, w, map, arith);
  }
}

SbBool
PyxTexelConversion::cubeToRGBA(const uint8_t * voxels, const SbVec3s & dims,
                               SbBool flipped, const uint32_t map[256],
                               uint32_t * texels, const SbVec3s & texdims)
{
  uint32_t seen = 0;
  for (int z = 0; z < dims[2]; z++) {
    for (int y = 0; y < dims[1]; y++) {
      seen |= convertRGBARow(voxels + voxelRowOffset(dims, flipped, y, z),
                             texels + texelRowOffset(texdims, y, z), dims[0], map);
    }
  }
  return (seen & alphaMask()) != 0;
}

void
PyxTexelConversion::cubeToIndex(const uint8_t * voxels, const SbVec3s & dims,
                                SbBool flipped, const uint8_t map[256],
                                uint8_t * texels, const SbVec3s & texdims)
{
  const ArithmeticMap arith(map);
  for (int z = 0; z < dims[2]; z++) {
    for (int y = 0; y < dims[1]; y++) {
      convertIndexRow(voxels + voxelRowOffset(dims, flipped, y, z),
                      texels + texelRowOffset(texdims, y, z), dims[0], map, arith);
    }
  }
}

void
PyxTexelConversion::cubeToIndexGradient(const uint8_t * voxels, const SbVec3s & dims,
                                        SbBool flipped, const uint8_t map[256],
                                        uint8_t * texels, const SbVec3s & texdims)
{
  const int dx = dims[0];
  for (int z = 0; z < dims[2]; z++) {
    for (int y = 0; y < dims[1]; y++) {
      const GradientRow row(voxels, dims, flipped, y, z);
      const uint8_t * src = row.row;
      uint8_t * dst = texels + 4 * texelRowOffset(texdims, y, z);
      for (int x = 0; x < dx; x++) {
        const SbVec3f g = row.gradient(x);
        dst[4 * x + 0] = map[src[x]];
        dst[4 * x + 1] = compressedComponent(g[0]);
        dst[4 * x + 2] = compressedComponent(g[1]);
        dst[4 * x + 3] = compressedComponent(g[2]);
      }
    }
  }
}

SbBool
PyxTexelConversion::cubeToLitRGBA(const uint8_t * voxels, const SbVec3s & dims,
                                  SbBool flipped, const uint32_t map[256],
                                  const SbVec3f & direction, float intensity,
                                  uint32_t * texels, const SbVec3s & texdims)
{
  const uint32_t alpha = alphaMask();
  uint32_t seen = 0;
  const int dx = dims[0];
  for (int z = 0; z < dims[2]; z++) {
    for (int y = 0; y < dims[1]; y++) {
      const GradientRow row(voxels, dims, flipped, y, z);
      const uint8_t * src = row.row;
      uint32_t * dst = texels + texelRowOffset(texdims, y, z);
      for (int x = 0; x < dx; x++) {
        const uint32_t t = map[src[x]];
        seen |= t;
        if (!(t & alpha)) {
          dst[x] = t;
          continue;
        }
        const SbVec3f g = row.gradient(x);
        const float dot = g[0] * direction[0] + g[1] * direction[1] + g[2] * direction[2];
        const float factor = atLeastZero(dot) * intensity;
        // Bytes in, bytes out: rebuilding the word from bytes just
        // stored would stall on store forwarding.
        const uint8_t * in = reinterpret_cast<const uint8_t *>(&map[src[x]]);
        uint8_t * out = reinterpret_cast<uint8_t *>(&dst[x]);
        out[0] = scaleColour(in[0], factor);
        out[1] = scaleColour(in[1], factor);
        out[2] = scaleColour(in[2], factor);
        out[3] = in[3];
      }
    }
  }
  return (seen & alpha) != 0;
}
