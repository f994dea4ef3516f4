/*!
  \class PyxVoxelChunk PyxVoxelChunk.h DarezoZid/misc/PyxVoxelChunk.h
  \brief A box of voxels: a view of a volume, or a part cut out of one.

  The readers hand out sub-slices through the page cut; the texture
  object factory wraps the current volume in a view and cuts one
  texture tile from it, a page with a one-voxel border for 2D textures
  or a sub-cube, framed or not, for 3D textures. Voxels are laid out x
  fastest, then y, then z, without padding; two-byte voxels are
  unsigned 16-bit values in host byte order.
*/

#include "DarezoZid/misc/PyxVoxelChunk.h"

#include <cassert>
#include <cstring>

#include "DarezoZid/misc/PyxVoxelLayout.h"

namespace {

// A page coordinate of the border frame, moved back onto the volume.
inline int
clampToExtent(int coord, int extent)
{
  if (coord < 0) return 0;
  if (coord >= extent) return extent - 1;
  return coord;
}

} // namespace

PyxVoxelChunk::PyxVoxelChunk(const SbVec3s & dimensions, unsigned int unitsize,
                             const void * buffer)
  : dimensions(dimensions), unitsize(unitsize), buffer(NULL), ownsbuffer(FALSE)
{
  assert(dimensions[0] > 0);
  assert(dimensions[1] > 0);
  assert(dimensions[2] > 0);
  assert(unitsize == 1 || unitsize == 2);

  if (buffer) {
    this->buffer = static_cast<uint8_t *>(const_cast<void *>(buffer));
  }
  else {
    this->buffer = new uint8_t[this->bufferSize()];
    this->ownsbuffer = TRUE;
  }
}

PyxVoxelChunk::~PyxVoxelChunk()
{
  if (this->ownsbuffer) delete[] this->buffer;
}

const SbVec3s &
PyxVoxelChunk::getDimensions(void) const
{
  return this->dimensions;
}

unsigned int
PyxVoxelChunk::getUnitSize(void) const
{
  return this->unitsize;
}

void *
PyxVoxelChunk::getBuffer(void) const
{
  return this->buffer;
}

uint8_t *
PyxVoxelChunk::getBuffer8(void) const
{
  assert(this->unitsize == 1);
  return this->buffer;
}

uint16_t *
PyxVoxelChunk::getBuffer16(void) const
{
  assert(this->unitsize == 2);
  return reinterpret_cast<uint16_t *>(this->buffer);
}

size_t
PyxVoxelChunk::bufferSize(void) const
{
  return PyxVoxelLayout::voxelCount(this->dimensions) * this->unitsize;
}

size_t
PyxVoxelChunk::offsetOf(int x, int y, int z) const
{
  return PyxVoxelLayout::index(x, y, z, this->dimensions) * this->unitsize;
}

PyxVoxelChunk *
PyxVoxelChunk::extractSubPage(int axis, int pageidx,
                              const SbBox2s & subpage) const
{
  if (axis < 0 || axis > 2) {
    assert(FALSE && "invalid axis");
    return NULL;
  }
  assert(pageidx >= 0);
  assert(pageidx < this->getDimensions()[axis]);

  const SbVec2s extent = PyxVoxelLayout::inPlane(this->dimensions, axis);
  const int hextent = extent[0];
  const int vextent = extent[1];

  short hmin, vmin, hmax, vmax;
  subpage.getBounds(hmin, vmin, hmax, vmax);
  assert(hmin >= 0 && hmin < hmax && hmax <= hextent);
  assert(vmin >= 0 && vmin < vmax && vmax <= vextent);

  const int nrhorizvoxels = hmax - hmin + 2;
  const int nrvertvoxels = vmax - vmin + 2;
  PyxVoxelChunk * page =
    new PyxVoxelChunk(SbVec3s(short(nrhorizvoxels), short(nrvertvoxels), 1),
                      this->unitsize);
  uint8_t * dst = page->buffer;
  const unsigned int unit = this->unitsize;

  for (int j = 0; j < nrvertvoxels; j++) {
    const int v = clampToExtent(vmin - 1 + j, vextent);
    if (axis == 0) {
      // The horizontal axis is z: one voxel per x-y layer.
      for (int i = 0; i < nrhorizvoxels; i++) {
        const int h = clampToExtent(hmin - 1 + i, hextent);
        memcpy(dst, this->buffer + this->offsetOf(pageidx, v, h), unit);
        dst += unit;
      }
      continue;
    }
    const int y = (axis == 1) ? pageidx : v;
    const int z = (axis == 1) ? v : pageidx;
    // Left border, the contiguous run along x, right border.
    const int left = clampToExtent(hmin - 1, hextent);
    const int right = clampToExtent(hmax, hextent);
    memcpy(dst, this->buffer + this->offsetOf(left, y, z), unit);
    dst += unit;
    const size_t runbytes = size_t(hmax - hmin) * unit;
    memcpy(dst, this->buffer + this->offsetOf(hmin, y, z), runbytes);
    dst += runbytes;
    memcpy(dst, this->buffer + this->offsetOf(right, y, z), unit);
    dst += unit;
  }
  return page;
}

PyxVoxelChunk *
PyxVoxelChunk::extractSubCube(const SbBox3s & subcube) const
{
  short xmin, ymin, zmin, xmax, ymax, zmax;
  subcube.getBounds(xmin, ymin, zmin, xmax, ymax, zmax);
  const int nrhorizvoxels = xmax - xmin;
  const int nrvertvoxels = ymax - ymin;
  const int nrdepthvoxels = zmax - zmin;
  assert(nrhorizvoxels > 0);
  assert(nrvertvoxels > 0);
  assert(nrdepthvoxels > 0);
  // The box may reach beyond the volume by a frame of a few voxels.
  assert(xmin < this->dimensions[0] && xmax > 0);
  assert(ymin < this->dimensions[1] && ymax > 0);
  assert(zmin < this->dimensions[2] && zmax > 0);

  PyxVoxelChunk * cube =
    new PyxVoxelChunk(SbVec3s(short(nrhorizvoxels), short(nrvertvoxels),
                              short(nrdepthvoxels)), this->unitsize);
  uint8_t * dst = cube->buffer;
  const unsigned int unit = this->unitsize;
  const int dx = this->dimensions[0];
  // The part of each row inside the volume, and the frame voxels on
  // either side of it.
  const int first = xmin < 0 ? 0 : xmin;
  const int last = xmax > dx ? dx : xmax;
  const size_t runbytes = size_t(last - first) * unit;
  for (int z = zmin; z < zmax; z++) {
    const int sz = clampToExtent(z, this->dimensions[2]);
    for (int y = ymin; y < ymax; y++) {
      const int sy = clampToExtent(y, this->dimensions[1]);
      for (int x = xmin; x < first; x++, dst += unit) {
        memcpy(dst, this->buffer + this->offsetOf(0, sy, sz), unit);
      }
      memcpy(dst, this->buffer + this->offsetOf(first, sy, sz), runbytes);
      dst += runbytes;
      for (int x = last; x < xmax; x++, dst += unit) {
        memcpy(dst, this->buffer + this->offsetOf(dx - 1, sy, sz), unit);
      }
    }
  }
  return cube;
}
