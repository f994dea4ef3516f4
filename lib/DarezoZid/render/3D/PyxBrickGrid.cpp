/*!
  \class PyxBrickGrid PyxBrickGrid.h DarezoZid/render/3D/PyxBrickGrid.h
  \brief The current volume tiled into bricks with 3D textures.

  A 3D texture must have power-of-two sizes within the driver's limit,
  so the grid tiles the volume into bricks of at most the sub-cube size,
  each with its own texture object. Brick (column i, row j, depth k)
  covers the voxels [i sX, (i + 1) sX) x [j sY, (j + 1) sY) x
  [k sZ, (k + 1) sZ), clamped to the volume. Bricks are built on first
  need and kept while their voxels stay the same; fully transparent ones
  get no texture and are skipped from then on.

  The grid's messages name Pyx3DTexCube, the renderer they have always
  been reported by.
*/

#include "DarezoZid/render/3D/PyxBrickGrid.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstring>

#include <GL/gl.h>
#include <GL/glext.h>

#include <Inventor/C/tidbits.h>
#include <Inventor/SbBox3f.h>
#include <Inventor/SbBox3s.h>
#include <Inventor/SbMatrix.h>
#include <Inventor/SbPlane.h>
#include <Inventor/SbViewVolume.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/elements/SoModelMatrixElement.h>
#include <Inventor/elements/SoViewVolumeElement.h>
#include <Inventor/errors/SoDebugError.h>
#include <Inventor/misc/SoState.h>

#include <DarezoZid/elements/PyxVoxelBlockElement.h>

#include "DarezoZid/elements/PyxPageSizeElement.h"
#include "DarezoZid/misc/PyxCLUT.h"
#include "DarezoZid/misc/PyxGLCapabilities.h"
#include "DarezoZid/misc/PyxUtil.h"
#include "DarezoZid/misc/PyxVoxelLayout.h"
#include "DarezoZid/render/3D/Pyx3DTexSubCube.h"
#include "DarezoZid/render/common/PyxTextureObject.h"

namespace {

SbBool warned_max_size_query = FALSE;
SbBool warned_forced_size = FALSE;
SbBool warned_forced_subcube = FALSE;
SbBool informed_forced_subcube = FALSE;

// The largest texture extent a short size can hold.
const int LARGEST_TILE = PyxVoxelLayout::LARGEST_TILE_SIZE;
// What a driver that does not answer the size query is taken to allow.
const int UNANSWERED_MAX_3D_SIZE = 128;

// A framed tile's texture is made from its box grown by this many
// voxels on every side.
const int TILE_FRAME = 2;

// Whether the box of a tile ending at maxpt, grown by its frame, still
// has voxel coordinates a short can hold.
SbBool
frameFits(const SbVec3s & maxpt)
{
  for (int axis = 0; axis < 3; axis++) {
    if (int(maxpt[axis]) + TILE_FRAME > SHRT_MAX) return FALSE;
  }
  return TRUE;
}

int
max3DTextureSize(void)
{
  GLint maxsize = -1;
  glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &maxsize);
  if (maxsize == -1) {
    maxsize = UNANSWERED_MAX_3D_SIZE;
    if (!PyxUtil::ignoreATIQueryBug()) {
      PyxUtil::postWarningOnce(warned_max_size_query, "Pyx3DTexCube::clampSubCubeSize",
                               "Obscure bug found with your OpenGL driver. "
                               "glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE) did not "
                               "answer. Please report this to the developers of "
                               "this library, naming your graphics card and "
                               "driver. Otherwise, you can safely ignore this "
                               "warning. (Set the environment variable '%s' on "
                               "the system to not get this notification again.)",
                               "PYX_IGNORE_ATI_QUERY_BUG");
    }
  }
  // A driver's answer is no invariant of ours: keep it in a usable range.
  if (maxsize > LARGEST_TILE) maxsize = LARGEST_TILE;
  if (maxsize < 1) maxsize = 1;
  if (PyxUtil::debugOutputEnabled()) {
    SoDebugError::postInfo("Pyx3DTexCube::clampSubCubeSize",
                           "GL_MAX_3D_TEXTURE_SIZE==%d", int(maxsize));
  }
  return int(maxsize);
}

// The largest power of two not above n (n >= 1).
int
powerOfTwoFloor(int n)
{
  int p = 1;
  while (p <= n / 2) p *= 2;
  return p;
}

// Far tiles first.
bool
fartherFirst(const PyxBrickGrid::Brick * a, const PyxBrickGrid::Brick * b)
{
  return a->sortdistance > b->sortdistance;
}

} // namespace

/*!
  A world-space box: the cube-space box from \a min to \a max
  transformed by \a modelmatrix.
*/
SbBox3f
PyxBrickGrid::worldBox(const SbVec3f & min, const SbVec3f & max, const SbMatrix & modelmatrix)
{
  SbBox3f box(min, max);
  box.transform(modelmatrix);
  return box;
}

float
PyxBrickGrid::halfDiagonal(const SbBox3f & box)
{
  return (box.getMax() - box.getMin()).length() * 0.5f;
}

/*!
  The grid is laid out from the voxel-block element and the page-size
  element of the action's state.
*/
PyxBrickGrid::PyxBrickGrid(SoGLRenderAction * action)
  : nrcolumns(0), nrrows(0), nrdepths(0), clut(NULL)
{
  SoState * state = action->getState();
  this->subcubesize = PyxBrickGrid::clampSubCubeSize(PyxPageSizeElement::get(state));
  if (PyxUtil::debugOutputEnabled()) {
    SoDebugError::postInfo("Pyx3DTexCube::Pyx3DTexCube", "subcubedimensions==<%d, %d, %d>",
                           this->subcubesize[0], this->subcubesize[1],
                           this->subcubesize[2]);
  }

  const PyxVoxelBlockElement * vbelem = PyxVoxelBlockElement::getInstance(state);
  assert(vbelem != NULL && "vbelem != NULL");
  this->dimensions = vbelem->getVoxelCubeDimensions();
  assert(this->dimensions[0] > 0 && "dim[0] > 0");
  assert(this->dimensions[1] > 0 && "dim[1] > 0");
  assert(this->dimensions[2] > 0 && "dim[2] > 0");

  unsigned int * counts[3] = { &this->nrcolumns, &this->nrrows, &this->nrdepths };
  for (int axis = 0; axis < 3; axis++) {
    this->origin[axis] = -float(this->dimensions[axis]) / 2.0f;
    const int dim = this->dimensions[axis] > 0 ? this->dimensions[axis] : 0;
    *counts[axis] = (unsigned int)((dim + this->subcubesize[axis] - 1) /
                                   this->subcubesize[axis]);
  }
}

PyxBrickGrid::~PyxBrickGrid()
{
  this->releaseAllSubCubes();
}

/*!
  The sub-cube size for page size \a pagesize: each component limited
  by the driver's largest 3D texture, or the size PYX_FORCE_SUBCUBE_SIZE
  gives. A forced size that is not a power of two, or not within 1 and
  the driver's limit, is reported once and ignored.
*/
SbVec3s
PyxBrickGrid::clampSubCubeSize(const SbVec3s & pagesize)
{
  const int maxsize = max3DTextureSize();

  int forced = 0;
  if (PyxUtil::forcedSubCubeSize(forced)) {
    if (PyxVoxelLayout::isTileSize(forced) && forced <= maxsize) {
      return SbVec3s(short(forced), short(forced), short(forced));
    }
    PyxUtil::postWarningOnce(warned_forced_size, "Pyx3DTexCube::clampSubCubeSize",
                             "PYX_FORCE_SUBCUBE_SIZE must be a power of two from 1 "
                             "to the largest 3D texture size (%d), not '%s' -- ignored",
                             maxsize, coin_getenv("PYX_FORCE_SUBCUBE_SIZE"));
  }

  // A driver limit that is no power of two still gives tiles that are.
  const int limit = powerOfTwoFloor(maxsize);
  SbVec3s size;
  for (int axis = 0; axis < 3; axis++) {
    const int page = PyxVoxelLayout::isTileSize(pagesize[axis])
      ? pagesize[axis] : PyxVoxelLayout::DEFAULT_TILE_SIZE;
    size[axis] = short(std::min(page, limit));
  }
  return size;
}

/*!
  Makes \a newclut the table of every tile. Tiles whose colours are
  baked into their texels (RGBA), palette tiles whose indices do not fit
  the new table (another size, shift or offset) and invisible tiles,
  which may now be visible, are released and built again on their next
  use.
*/
void
PyxBrickGrid::setPalette(const PyxCLUT * newclut)
{
  this->clut = newclut;
  if (this->subcubes.empty()) return;

  for (unsigned int col = 0; col < this->nrcolumns; col++) {
    for (unsigned int row = 0; row < this->nrrows; row++) {
      for (unsigned int depth = 0; depth < this->nrdepths; depth++) {
        Brick * item = this->subcubes[this->calcSubCubeIdx(row, col, depth)];
        if (!item) continue;
        assert((item->invisible || item->cube) && "subc->invisible || subc->cube");
        if (item->invisible || !item->cube->getTextureObject()->isPaletteFor(newclut)) {
          this->releaseSubCube(row, col, depth);
        }
        else {
          item->cube->setPalette(newclut);
        }
      }
    }
  }
}



SbVec3s
PyxBrickGrid::getGridSize(void) const
{
  return SbVec3s(short(this->nrcolumns), short(this->nrrows), short(this->nrdepths));
}

unsigned int
PyxBrickGrid::calcSubCubeIdx(unsigned int row, unsigned int col, unsigned int depth) const
{
  assert(row < this->nrrows && "row < this->nrrows");
  assert(col < this->nrcolumns && "col < this->nrcolumns");
  assert(depth < this->nrdepths && "depth < this->nrdepths");
  const unsigned int idx = col + this->nrcolumns * (row + depth * this->nrrows);
  assert(idx < (this->nrdepths * this->nrcolumns * this->nrrows) &&
         "idx < (this->nrdepths * this->nrcolumns * this->nrrows)");
  return idx;
}

/*!
  The tile at (\a col, \a row, \a depth), or NULL when it is not built
  or its voxels have changed since (it is released then). A tile built
  for an earlier state of the volume is kept when the volume was edited
  in place (the same buffer) and the tile's voxels are the same, so that
  an edit rebuilds only the tiles it touched; a volume in another buffer
  is a new volume.
*/
PyxBrickGrid::Brick *
PyxBrickGrid::getSubCube(SoState * state, unsigned int col, unsigned int row,
                         unsigned int depth)
{
  if (this->subcubes.empty()) return NULL;
  Brick * item = this->subcubes[this->calcSubCubeIdx(row, col, depth)];
  if (!item) return NULL;
  const PyxVoxelBlockElement * vbelem = PyxVoxelBlockElement::getInstance(state);
  assert(vbelem != NULL && "vbelem != NULL");
  if (!vbelem) return NULL;
  const uint32_t id = uint32_t(vbelem->getNodeId());
  if (item->volumedataid == id) return item;
  if (vbelem->isValidVolume() && vbelem->getVoxels() == item->voxels &&
      vbelem->getVoxelCubeDimensions() == this->dimensions &&
      PyxBrickGrid::voxelChecksum(vbelem, item->sourcebox) == item->checksum) {
    item->volumedataid = id;
    return item;
  }
  this->releaseSubCube(row, col, depth);
  return NULL;
}

/*!
  The item at (\a col, \a row, \a depth) as it is, NULL when not built.
*/
const PyxBrickGrid::Brick *
PyxBrickGrid::peekSubCube(unsigned int col, unsigned int row, unsigned int depth) const
{
  if (this->subcubes.empty()) return NULL;
  return this->subcubes[this->calcSubCubeIdx(row, col, depth)];
}

// The voxels of tile (col, row, depth), maximum exclusive; with
// PYX_USE_FLIPPED_Y_AXIS the rows come from the mirrored range.
SbBox3s
PyxBrickGrid::tileVoxelBox(unsigned int col, unsigned int row, unsigned int depth) const
{
  // In int: the last tile's nominal end may lie beyond what a short holds.
  const SbVec3s & s = this->subcubesize;
  const SbVec3s & dims = this->dimensions;
  const unsigned int index[3] = { col, row, depth };
  int minpt[3], maxpt[3];
  for (int axis = 0; axis < 3; axis++) {
    minpt[axis] = int(index[axis]) * s[axis];
    maxpt[axis] = int(index[axis] + 1) * s[axis];
  }
  if (PyxUtil::flippedYAxisEnabled()) {
    minpt[1] = dims[1] - int(row + 1) * s[1];
    maxpt[1] = dims[1] - int(row) * s[1];
  }
  for (int axis = 0; axis < 3; axis++) maxpt[axis] = std::min(maxpt[axis], int(dims[axis]));
  if (minpt[1] < 0) minpt[1] = 0;
  return SbBox3s(short(minpt[0]), short(minpt[1]), short(minpt[2]),
                 short(maxpt[0]), short(maxpt[1]), short(maxpt[2]));
}

// The voxels a tile's texture is made from: its box, with the frame of
// a framed texture, within the volume.
SbBox3s
PyxBrickGrid::sourceBox(const SbBox3s & cutbox, SbBool framed) const
{
  SbVec3s minpt, maxpt;
  cutbox.getBounds(minpt, maxpt);
  if (framed) {
    for (int axis = 0; axis < 3; axis++) {
      minpt[axis] = short(std::max(0, minpt[axis] - TILE_FRAME));
      maxpt[axis] = short(std::min(int(this->dimensions[axis]), maxpt[axis] + TILE_FRAME));
    }
  }
  return SbBox3s(minpt, maxpt);
}

// A 64-bit FNV-1a hash of the voxel bytes of box, row by row, eight
// bytes at a time: cheap beside converting and uploading the tile.
uint64_t
PyxBrickGrid::voxelChecksum(const PyxVoxelBlockElement * vbelem, const SbBox3s & box)
{
  const uint64_t prime = 1099511628211ull;
  uint64_t hash = 14695981039346656037ull;
  const SbVec3s & dims = vbelem->getVoxelCubeDimensions();
  const size_t unit = vbelem->getBytesPrVoxel();
  const uint8_t * voxels = vbelem->getVoxels();
  SbVec3s minpt, maxpt;
  box.getBounds(minpt, maxpt);
  const size_t rowbytes = size_t(maxpt[0] - minpt[0]) * unit;
  for (int z = minpt[2]; z < maxpt[2]; z++) {
    for (int y = minpt[1]; y < maxpt[1]; y++) {
      const uint8_t * row = voxels + unit * PyxVoxelLayout::index(minpt[0], y, z, dims);
      size_t i = 0;
      for (; i + 8 <= rowbytes; i += 8) {
        uint64_t word;
        memcpy(&word, row + i, 8);
        hash = (hash ^ word) * prime;
      }
      for (; i < rowbytes; i++) hash = (hash ^ row[i]) * prime;
    }
  }
  return hash;
}

// The lowest and highest byte palette textures are made from in box:
// the voxel, or the high byte of a 16-bit voxel.
void
PyxBrickGrid::byteRange(const PyxVoxelBlockElement * vbelem, const SbBox3s & box,
                        uint8_t & low, uint8_t & high)
{
  const SbVec3s & dims = vbelem->getVoxelCubeDimensions();
  const unsigned int unit = vbelem->getBytesPrVoxel();
  const uint8_t * voxels = vbelem->getVoxels();
  SbVec3s minpt, maxpt;
  box.getBounds(minpt, maxpt);
  unsigned int lowest = 255, highest = 0;
  for (int z = minpt[2]; z < maxpt[2]; z++) {
    for (int y = minpt[1]; y < maxpt[1]; y++) {
      const size_t first = PyxVoxelLayout::index(minpt[0], y, z, dims);
      for (int x = 0; x < maxpt[0] - minpt[0]; x++) {
        const unsigned int value = PyxVoxelLayout::read(voxels, first + x, unit);
        const unsigned int byte = (unit == 2) ? (value >> 8) : value;
        lowest = std::min(lowest, byte);
        highest = std::max(highest, byte);
      }
    }
  }
  if (lowest > highest) lowest = highest = 0;  // an empty box
  low = uint8_t(lowest);
  high = uint8_t(highest);
}

/*!
  Builds the tile at (\a col, \a row, \a depth), whose minimum corner
  lies at \a origin in the cube's space: its texture, unless it would be
  fully transparent, and its sub-cube.
*/
PyxBrickGrid::Brick *
PyxBrickGrid::buildSubCube(SoGLRenderAction * action, const SbVec3f & origin,
                           unsigned int col, unsigned int row, unsigned int depth)
{
  const unsigned int total = this->nrcolumns * this->nrrows * this->nrdepths;
  if (this->subcubes.empty()) {
    this->subcubes.assign(total, NULL);
    if (PyxUtil::debugOutputEnabled()) {
      SoDebugError::postInfo("Pyx3DTexCube::buildSubCube",
                             "number of subcubes needed == %d (%d x %d x %d)",
                             int(total), int(this->nrrows), int(this->nrcolumns),
                             int(this->nrdepths));
    }
  }
  const unsigned int idx = this->calcSubCubeIdx(row, col, depth);
  assert(this->subcubes[idx] == NULL && "Subcube already created!");

  const SbBox3s cutbox = this->tileVoxelBox(col, row, depth);
  SbVec3s minpt, maxpt;
  cutbox.getBounds(minpt, maxpt);

  // Framed tiles filter and light across their faces as one texture
  // would; they need textures of any size, and a frame that voxel
  // coordinates (shorts) can hold: the far tile of a volume 32766 voxels
  // wide goes without.
  const SbBool framed =
    PyxGLCapabilities::has(action->getState(), PyxGLCapabilities::TEXTURE_NON_POWER_OF_TWO) &&
    frameFits(maxpt);
  PyxTextureObject * texobj = PyxTextureObject::create(action, this->clut, cutbox, framed);

  Pyx3DTexSubCube * cube = NULL;
  if (texobj) {
    const unsigned int ownedmaxfaces =
      ((col + 1 == this->nrcolumns) ? 1u : 0u) |
      ((row + 1 == this->nrrows) ? 2u : 0u) |
      ((depth + 1 == this->nrdepths) ? 4u : 0u);
    cube = new Pyx3DTexSubCube(action, texobj, origin, maxpt - minpt, ownedmaxfaces);
    if (this->clut) cube->setPalette(this->clut);
  }

  const PyxVoxelBlockElement * vbelem = PyxVoxelBlockElement::getInstance(action->getState());
  assert(vbelem != NULL && "vbelem != NULL");
  Brick * item = new Brick;
  item->cube = cube;
  item->origin = origin;
  item->volumedataid = vbelem ? uint32_t(vbelem->getNodeId()) : 0;
  item->invisible = (texobj == NULL);
  item->voxels = vbelem ? vbelem->getVoxels() : NULL;
  item->sourcebox = this->sourceBox(cutbox, framed);
  item->checksum = vbelem ? PyxBrickGrid::voxelChecksum(vbelem, item->sourcebox) : 0;
  item->lowbyte = 0;
  item->highbyte = 255;
  if (vbelem && texobj) {
    PyxBrickGrid::byteRange(vbelem, item->sourcebox, item->lowbyte, item->highbyte);
  }
  item->packing = 0;
  item->sortdistance = 0.0f;
  item->radius = 0.0f;
  item->eyeplanedistance = 0.0f;
  this->subcubes[idx] = item;
  return item;
}

void
PyxBrickGrid::releaseSubCube(unsigned int row, unsigned int col, unsigned int depth)
{
  if (this->subcubes.empty()) return;
  Brick *& item = this->subcubes[this->calcSubCubeIdx(row, col, depth)];
  if (!item) return;
  delete item->cube;
  delete item;
  item = NULL;
}

void
PyxBrickGrid::releaseAllSubCubes(void)
{
  for (size_t i = 0; i < this->subcubes.size(); i++) {
    if (!this->subcubes[i]) continue;
    delete this->subcubes[i]->cube;
    delete this->subcubes[i];
  }
  this->subcubes.clear();
  this->framelist.clear();
}

SbVec3f
PyxBrickGrid::tileOrigin(unsigned int col, unsigned int row, unsigned int depth) const
{
  return this->origin + SbVec3f(float(col * this->subcubesize[0]),
                                float(row * this->subcubesize[1]),
                                float(depth * this->subcubesize[2]));
}

PyxBrickGrid::Brick *
PyxBrickGrid::getOrBuildSubCube(SoGLRenderAction * action, unsigned int col,
                                unsigned int row, unsigned int depth)
{
  Brick * item = this->getSubCube(action->getState(), col, row, depth);
  if (!item) {
    item = this->buildSubCube(action, this->tileOrigin(col, row, depth), col, row, depth);
  }
  assert(item != NULL && "cubeitem != NULL");
  assert((item->invisible || item->cube != NULL) && "cubeitem->cube != NULL");
  return item;
}

// The tile PYX_DEBUG_FORCE_SUBCUBE singles out, given as (row, column,
// depth). One outside the grid is reported once and ignored.
SbBool
PyxBrickGrid::forcedSubCube(SbVec3s & pos) const
{
  SbVec3s forced;
  if (!PyxUtil::debugForcedSubCube(forced)) return FALSE;
  const unsigned int row = forced[0], col = forced[1], depth = forced[2];
  if (row >= this->nrrows || col >= this->nrcolumns || depth >= this->nrdepths) {
    PyxUtil::postWarningOnce(warned_forced_subcube, "Pyx3DTexCube::render",
                             "PYX_DEBUG_FORCE_SUBCUBE <%u, %u, %u> lies outside the "
                             "grid of %u x %u x %u sub-cubes (rows x columns x "
                             "depths) -- ignored", row, col, depth, this->nrrows,
                             this->nrcolumns, this->nrdepths);
    return FALSE;
  }
  if (PyxUtil::debugOutputEnabled() && !informed_forced_subcube) {
    informed_forced_subcube = TRUE;
    SoDebugError::postInfo("Pyx3DTexCube::render",
                           "debug: forced rendering of sub-cube <%u, %u, %u> only",
                           row, col, depth);
  }
  pos.setValue(short(col), short(row), short(depth));
  return TRUE;
}

/*!
  The visible tiles of this frame, built where needed, in grid order
  (rows outermost); with \a honourforced only the tile of
  PYX_DEBUG_FORCE_SUBCUBE, when it names one.
*/
std::vector<PyxBrickGrid::Brick *> &
PyxBrickGrid::collectVisible(SoGLRenderAction * action, SbBool honourforced)
{
  this->framelist.clear();
  SbVec3s forced;
  if (honourforced && this->forcedSubCube(forced)) {
    Brick * item = this->getOrBuildSubCube(action, forced[0], forced[1], forced[2]);
    if (!item->invisible) this->framelist.push_back(item);
    return this->framelist;
  }
  for (unsigned int row = 0; row < this->nrrows; row++) {
    for (unsigned int col = 0; col < this->nrcolumns; col++) {
      for (unsigned int depth = 0; depth < this->nrdepths; depth++) {
        Brick * item = this->getOrBuildSubCube(action, col, row, depth);
        if (!item->invisible) this->framelist.push_back(item);
      }
    }
  }
  return this->framelist;
}

/*!
  How far each visible tile lies from the viewer, in world space: its
  sort distance and its bounding sphere along the viewing direction.
*/
void
PyxBrickGrid::measureVisible(SoGLRenderAction * action)
{
  SoState * state = action->getState();
  const SbViewVolume & vv = SoViewVolumeElement::get(state);
  const SbMatrix & modelmatrix = SoModelMatrixElement::get(state);
  const SbPlane eyeplane = vv.getPlane(0.0f);
  const SbVec3f eye = vv.getProjectionPoint();
  const SbVec3f direction = vv.getProjectionDirection();
  const SbBool ortho = vv.getProjectionType() == SbViewVolume::ORTHOGRAPHIC;
  const SbVec3f tilespan(this->subcubesize[0], this->subcubesize[1], this->subcubesize[2]);

  for (size_t i = 0; i < this->framelist.size(); i++) {
    Brick * item = this->framelist[i];
    // A tile's box is a full tile, also for partial tiles at the edges.
    const SbVec3f & t = item->origin;
    const SbBox3f box = worldBox(t, t + tilespan, modelmatrix);
    const SbVec3f centre = box.getCenter();
    const float depth = (centre - eye).dot(direction);
    item->sortdistance = ortho ? depth
      : ((depth < 0.0f) ? -(centre - eye).length() : (centre - eye).length());
    item->radius = halfDiagonal(box);
    item->eyeplanedistance = float(fabs(eyeplane.getDistance(centre)));
  }
}

void
PyxBrickGrid::sortVisibleFartherFirst(void)
{
  std::sort(this->framelist.begin(), this->framelist.end(), fartherFirst);
}
