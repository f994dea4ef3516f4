#ifndef ORVANE_PYXVOXELLAYOUT_H
#define ORVANE_PYXVOXELLAYOUT_H

/* Orvane: volume rendering for Coin. */

#include <cassert>
#include <cstddef>
#include <cstring>

#include <Inventor/SbVec2s.h>
#include <Inventor/SbVec3s.h>
#include <Inventor/C/tidbits.h>
#include <Inventor/system/inttypes.h>

// How voxels lie in memory and how slices are tiled: the facts every
// reader, element and renderer of the volume shares.
namespace PyxVoxelLayout {

// Voxels are stored x fastest, then y, then z, without padding.
inline size_t
index(int x, int y, int z, const SbVec3s & dims)
{
  return size_t(x) + size_t(dims[0]) * (size_t(y) + size_t(dims[1]) * size_t(z));
}

inline size_t
index(const SbVec3s & ijk, const SbVec3s & dims)
{
  return index(ijk[0], ijk[1], ijk[2], dims);
}

inline size_t
voxelCount(const SbVec3s & dims)
{
  return size_t(dims[0]) * size_t(dims[1]) * size_t(dims[2]);
}

// Voxels are 1 or 2 bytes; 16-bit voxels are in host byte order and
// need not be aligned. Any other size reads as 0 and is not written.
inline uint32_t
read(const uint8_t * voxels, size_t index, unsigned int bytespervoxel)
{
  assert((bytespervoxel == 1 || bytespervoxel == 2) && "unsupported voxel size");
  if (bytespervoxel == 1) return voxels[index];
  if (bytespervoxel != 2) return 0;
  uint16_t value;
  memcpy(&value, voxels + index * 2, sizeof(value));
  return value;
}

inline void
write(uint8_t * voxels, size_t index, unsigned int bytespervoxel, uint32_t value)
{
  assert((bytespervoxel == 1 || bytespervoxel == 2) && "unsupported voxel size");
  if (bytespervoxel == 1) {
    voxels[index] = uint8_t(value);
  }
  else if (bytespervoxel == 2) {
    const uint16_t wide = uint16_t(value);
    memcpy(voxels + index * 2, &wide, sizeof(wide));
  }
}

// The volume axes that run across and up a slice perpendicular to an
// axis: (z, y) for X, (x, z) for Y and (x, y) for Z.
struct PageAxes {
  int horizontal;
  int vertical;
};

inline PageAxes
pageAxes(int axis)
{
  assert(axis >= 0 && axis <= 2 && "invalid axis");
  static const PageAxes axes[3] = { { 2, 1 }, { 0, 2 }, { 0, 1 } };
  return axes[axis];
}

// The two components of v that lie in the slice plane of axis.
inline SbVec2s
inPlane(const SbVec3s & v, int axis)
{
  const PageAxes page = pageAxes(axis);
  return SbVec2s(v[page.horizontal], v[page.vertical]);
}

// The largest power of two that a short holds: the largest tile.
const int LARGEST_TILE_SIZE = 16384;

// A page-size component the renderers can tile with: a power of two
// from 1 to LARGEST_TILE_SIZE.
inline bool
isTileSize(int size)
{
  return size > 0 && size <= LARGEST_TILE_SIZE && coin_is_power_of_two(uint32_t(size));
}

// The tile size of the slice renderers until a data node sets one.
const short DEFAULT_TILE_SIZE = 64;

} // namespace PyxVoxelLayout

#endif /* !ORVANE_PYXVOXELLAYOUT_H */
