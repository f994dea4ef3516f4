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
  return size_t(dims[0]) * (size_t(row) + size_t(dims[1]) * size_t(z));
}

inline size_t
texelRowOffset(const SbVec3s & texdims, int y, int z)
{
  return size_t(texdims[0]) * (size_t(y) + size_t(texdims[1]) * size_t(z));
}

// Index maps of a shift from 0 up are affine modulo 256: map[v] = base +
// v * step. Such rows convert with arithmetic the compiler vectorises
// (a plain copy for the identity) instead of a lookup per voxel.
struct AffineMap {
  explicit AffineMap(const uint8_t map[256])
    : base(map[0]), step(uint8_t(map[1] - map[0])), affine(TRUE)
  {
    for (unsigned int v = 0; v < 256 && this->affine; v++) {
      this->affine = map[v] == uint8_t(this->base + v * this->step);
    }
  }
  SbBool isIdentity(void) const { return this->affine && this->base == 0 && this->step == 1; }

  uint8_t base, step;
  SbBool affine;
};

inline void
convertIndexRow(const uint8_t * src, uint8_t * dst, int n, const uint8_t map[256],
                const AffineMap & affine)
{
  if (affine.isIdentity()) {
    memcpy(dst, src, size_t(n));
  }
  else if (affine.affine) {
    const uint8_t base = affine.base, step = affine.step;
    for (int i = 0; i < n; i++) dst[i] = uint8_t(base + src[i] * step);
  }
  else {
    for (int i = 0; i < n; i++) dst[i] = map[src[i]];
  }
}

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
    const uint8_t * src = voxels + size_t(j) * w;
    uint32_t * dst = texels + size_t(j) * rowlength;
    for (int i = 0; i < w; i++) {
      const uint32_t t = map[src[i]];
      dst[i] = t;
      seen |= t;
    }
  }
  return (seen & alphaMask()) != 0;
}

void
PyxTexelConversion::pageToIndex(const uint8_t * voxels, int w, int h,
                                const uint8_t map[256], uint8_t * texels,
                                int rowlength)
{
  const AffineMap affine(map);
  for (int j = 0; j < h; j++) {
    convertIndexRow(voxels + size_t(j) * w, texels + size_t(j) * rowlength, w, map, affine);
  }
}

SbBool
PyxTexelConversion::cubeToRGBA(const uint8_t * voxels, const SbVec3s & dims,
                               SbBool flipped, const uint32_t map[256],
                               uint32_t * texels, const SbVec3s & texdims)
{
  uint32_t seen = 0;
  const int dx = dims[0];
  for (int z = 0; z < dims[2]; z++) {
    for (int y = 0; y < dims[1]; y++) {
      const uint8_t * src = voxels + voxelRowOffset(dims, flipped, y, z);
      uint32_t * dst = texels + texelRowOffset(texdims, y, z);
      for (int x = 0; x < dx; x++) {
        const uint32_t t = map[src[x]];
        dst[x] = t;
        seen |= t;
      }
    }
  }
  return (seen & alphaMask()) != 0;
}

void
PyxTexelConversion::cubeToIndex(const uint8_t * voxels, const SbVec3s & dims,
                                SbBool flipped, const uint8_t map[256],
                                uint8_t * texels, const SbVec3s & texdims)
{
  const AffineMap affine(map);
  for (int z = 0; z < dims[2]; z++) {
    for (int y = 0; y < dims[1]; y++) {
      convertIndexRow(voxels + voxelRowOffset(dims, flipped, y, z),
                      texels + texelRowOffset(texdims, y, z), dims[0], map, affine);
    }
  }
}

void
PyxTexelConversion::cubeToIndexGradient(const uint8_t * voxels, const SbVec3s & dims,
                                        SbBool flipped, const uint8_t map[256],
                                        uint8_t * texels, const SbVec3s & texdims)
{
  const PyxCentralDifferenceGradient gradient(voxels, dims, flipped);
  const int dx = dims[0];
  for (int z = 0; z < dims[2]; z++) {
    for (int y = 0; y < dims[1]; y++) {
      const uint8_t * src = voxels + voxelRowOffset(dims, flipped, y, z);
      uint8_t * dst = texels + 4 * texelRowOffset(texdims, y, z);
      for (int x = 0; x < dx; x++) {
        const SbVec3f g = gradient.centralDifference(x, y, z);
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
  const PyxCentralDifferenceGradient gradient(voxels, dims, flipped);
  const uint32_t alpha = alphaMask();
  uint32_t seen = 0;
  const int dx = dims[0];
  for (int z = 0; z < dims[2]; z++) {
    for (int y = 0; y < dims[1]; y++) {
      const uint8_t * src = voxels + voxelRowOffset(dims, flipped, y, z);
      uint32_t * dst = texels + texelRowOffset(texdims, y, z);
      for (int x = 0; x < dx; x++) {
        uint32_t t = map[src[x]];
        seen |= t;
        if (t & alpha) {
          const SbVec3f g = gradient.centralDifference(x, y, z);
          float dot = g[0] * direction[0] + g[1] * direction[1] + g[2] * direction[2];
          if (dot < 0.0f) dot = 0.0f;
          const float factor = dot * intensity;
          uint8_t rgba[4];
          memcpy(rgba, &t, 4);
          rgba[0] = scaleColour(rgba[0], factor);
          rgba[1] = scaleColour(rgba[1], factor);
          rgba[2] = scaleColour(rgba[2], factor);
          memcpy(&t, rgba, 4);
        }
        dst[x] = t;
      }
    }
  }
  return (seen & alpha) != 0;
}
