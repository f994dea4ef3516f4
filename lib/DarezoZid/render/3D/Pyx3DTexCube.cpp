/*!
  \class Pyx3DTexCube Pyx3DTexCube.h DarezoZid/render/3D/Pyx3DTexCube.h
  \brief The current volume drawn through a grid of 3D texture tiles.

  A 3D texture must have power-of-two sizes within the driver's limit,
  so the cube tiles the volume into sub-cubes of at most the sub-cube
  size, each with its own texture object. Tile (column i, row j, depth k)
  covers the voxels [i sX, (i + 1) sX) x [j sY, (j + 1) sY) x
  [k sZ, (k + 1) sZ), clamped to the volume.

  Every way of drawing has two phases: polygons are cut through the
  tiles (view-aligned slices, one oblique plane or the faces of a
  geometry node), then the tiles draw what they keep. For direct volume
  rendering the slices are spread evenly along the viewing direction
  over the volume's bounding sphere, cut nearest first, and the tiles
  are drawn farthest first, each drawing its own slices farthest first,
  so that all of them are blended back to front.
*/

#include "DarezoZid/render/3D/Pyx3DTexCube.h"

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
#include <Inventor/SbVec2f.h>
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
#include "DarezoZid/nodes/PyxSliceCount.h"
#include "DarezoZid/render/3D/Pyx3DTexSubCube.h"
#include "DarezoZid/render/common/PyxTextureObject.h"

namespace {

SbBool warned_max_size_query = FALSE;
SbBool warned_forced_size = FALSE;
SbBool warned_forced_subcube = FALSE;
SbBool informed_forced_subcube = FALSE;
SbBool warned_too_many_slices = FALSE;

// The largest texture extent a short size can hold.
const int LARGEST_TILE = 16384;
// What a driver that does not answer the size query is taken to allow.
const int UNANSWERED_MAX_3D_SIZE = 128;
const short DEFAULT_TILE = 64;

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

SbBool
isTileSize(int size)
{
  return size > 0 && size <= LARGEST_TILE && coin_is_power_of_two(uint32_t(size));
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

// A world-space box: the cube-space box transformed by the model matrix.
SbBox3f
worldBox(const SbVec3f & min, const SbVec3f & max, const SbMatrix & modelmatrix)
{
  SbBox3f box(min, max);
  box.transform(modelmatrix);
  return box;
}

float
halfDiagonal(const SbBox3f & box)
{
  return (box.getMax() - box.getMin()).length() * 0.5f;
}

// Far tiles first.
bool
fartherFirst(const Pyx3DTexCube::SubCubeItem * a, const Pyx3DTexCube::SubCubeItem * b)
{
  return a->sortdistance > b->sortdistance;
}

} // namespace

/*!
  The grid is laid out from the voxel-block element and the page-size
  element of the action's state.
*/
Pyx3DTexCube::Pyx3DTexCube(SoGLRenderAction * action)
  : nrcolumns(0), nrrows(0), nrdepths(0), abortfunc(NULL), abortfuncdata(NULL),
    clut(NULL)
{
  SoState * state = action->getState();
  this->subcubesize = Pyx3DTexCube::clampSubCubeSize(PyxPageSizeElement::get(state));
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

Pyx3DTexCube::~Pyx3DTexCube()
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
Pyx3DTexCube::clampSubCubeSize(const SbVec3s & pagesize)
{
  const int maxsize = max3DTextureSize();

  int forced = 0;
  if (PyxUtil::forcedSubCubeSize(forced)) {
    if (isTileSize(forced) && forced <= maxsize) {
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
    const int page = isTileSize(pagesize[axis]) ? pagesize[axis] : DEFAULT_TILE;
    size[axis] = short(std::min(page, limit));
  }
  return size;
}

void
Pyx3DTexCube::setRenderCallback(AbortCallback * func, void * userdata)
{
  this->abortfunc = func;
  this->abortfuncdata = userdata;
}

/*!
  Makes \a newclut the table of every tile. Tiles whose colours are
  baked into their texels (RGBA), palette tiles whose indices do not fit
  the new table (another size, shift or offset) and invisible tiles,
  which may now be visible, are released and built again on their next
  use.
*/
void
Pyx3DTexCube::setPalette(const PyxCLUT * newclut)
{
  this->clut = newclut;
  if (this->subcubes.empty()) return;

  for (unsigned int col = 0; col < this->nrcolumns; col++) {
    for (unsigned int row = 0; row < this->nrrows; row++) {
      for (unsigned int depth = 0; depth < this->nrdepths; depth++) {
        SubCubeItem * item = this->subcubes[this->calcSubCubeIdx(row, col, depth)];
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

const PyxCLUT *
Pyx3DTexCube::getPalette(void) const
{
  return this->clut;
}

unsigned int
Pyx3DTexCube::mostUsefulSlices(void) const
{
  const SbVec3f dims(float(this->dimensions[0]), float(this->dimensions[1]),
                     float(this->dimensions[2]));
  return PyxSliceCount::SLICES_PER_VOXEL * (unsigned int)std::ceil(dims.length());
}

SbVec3s
Pyx3DTexCube::getGridSize(void) const
{
  return SbVec3s(short(this->nrcolumns), short(this->nrrows), short(this->nrdepths));
}

unsigned int
Pyx3DTexCube::calcSubCubeIdx(unsigned int row, unsigned int col, unsigned int depth) const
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
Pyx3DTexCube::SubCubeItem *
Pyx3DTexCube::getSubCube(SoState * state, unsigned int col, unsigned int row,
                         unsigned int depth)
{
  if (this->subcubes.empty()) return NULL;
  SubCubeItem * item = this->subcubes[this->calcSubCubeIdx(row, col, depth)];
  if (!item) return NULL;
  const PyxVoxelBlockElement * vbelem = PyxVoxelBlockElement::getInstance(state);
  assert(vbelem != NULL && "vbelem != NULL");
  if (!vbelem) return NULL;
  const uint32_t id = uint32_t(vbelem->getNodeId());
  if (item->volumedataid == id) return item;
  if (vbelem->isValidVolume() && vbelem->getVoxels() == item->voxels &&
      vbelem->getVoxelCubeDimensions() == this->dimensions &&
      Pyx3DTexCube::voxelChecksum(vbelem, item->sourcebox) == item->checksum) {
    item->volumedataid = id;
    return item;
  }
  this->releaseSubCube(row, col, depth);
  return NULL;
}

/*!
  The item at (\a col, \a row, \a depth) as it is, NULL when not built.
*/
const Pyx3DTexCube::SubCubeItem *
Pyx3DTexCube::peekSubCube(unsigned int col, unsigned int row, unsigned int depth) const
{
  if (this->subcubes.empty()) return NULL;
  return this->subcubes[this->calcSubCubeIdx(row, col, depth)];
}

// The voxels of tile (col, row, depth), maximum exclusive; with
// PYX_USE_FLIPPED_Y_AXIS the rows come from the mirrored range.
SbBox3s
Pyx3DTexCube::tileVoxelBox(unsigned int col, unsigned int row, unsigned int depth) const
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
Pyx3DTexCube::sourceBox(const SbBox3s & cutbox, SbBool framed) const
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
Pyx3DTexCube::voxelChecksum(const PyxVoxelBlockElement * vbelem, const SbBox3s & box)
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
      const uint8_t * row = voxels + unit * (size_t(minpt[0]) + size_t(dims[0]) *
                                             (size_t(y) + size_t(dims[1]) * size_t(z)));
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

/*!
  Builds the tile at (\a col, \a row, \a depth), whose minimum corner
  lies at \a origin in the cube's space: its texture, unless it would be
  fully transparent, and its sub-cube.
*/
Pyx3DTexCube::SubCubeItem *
Pyx3DTexCube::buildSubCube(SoGLRenderAction * action, const SbVec3f & origin,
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
  SubCubeItem * item = new SubCubeItem;
  item->cube = cube;
  item->origin = origin;
  item->volumedataid = vbelem ? uint32_t(vbelem->getNodeId()) : 0;
  item->invisible = (texobj == NULL);
  item->voxels = vbelem ? vbelem->getVoxels() : NULL;
  item->sourcebox = this->sourceBox(cutbox, framed);
  item->checksum = vbelem ? Pyx3DTexCube::voxelChecksum(vbelem, item->sourcebox) : 0;
  item->sortdistance = 0.0f;
  item->radius = 0.0f;
  item->eyeplanedistance = 0.0f;
  this->subcubes[idx] = item;
  return item;
}

void
Pyx3DTexCube::releaseSubCube(unsigned int row, unsigned int col, unsigned int depth)
{
  if (this->subcubes.empty()) return;
  SubCubeItem *& item = this->subcubes[this->calcSubCubeIdx(row, col, depth)];
  if (!item) return;
  delete item->cube;
  delete item;
  item = NULL;
}

void
Pyx3DTexCube::releaseAllSubCubes(void)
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
Pyx3DTexCube::tileOrigin(unsigned int col, unsigned int row, unsigned int depth) const
{
  return this->origin + SbVec3f(float(col * this->subcubesize[0]),
                                float(row * this->subcubesize[1]),
                                float(depth * this->subcubesize[2]));
}

Pyx3DTexCube::SubCubeItem *
Pyx3DTexCube::getOrBuildSubCube(SoGLRenderAction * action, unsigned int col,
                                unsigned int row, unsigned int depth)
{
  SubCubeItem * item = this->getSubCube(action->getState(), col, row, depth);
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
Pyx3DTexCube::forcedSubCube(SbVec3s & pos) const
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

// The visible tiles of this frame, built where needed, in grid order
// (rows outermost); with honourforced only the tile of
// PYX_DEBUG_FORCE_SUBCUBE, when it names one.
void
Pyx3DTexCube::collectTiles(SoGLRenderAction * action, SbBool honourforced)
{
  this->framelist.clear();
  SbVec3s forced;
  if (honourforced && this->forcedSubCube(forced)) {
    SubCubeItem * item = this->getOrBuildSubCube(action, forced[0], forced[1], forced[2]);
    if (!item->invisible) this->framelist.push_back(item);
    return;
  }
  for (unsigned int row = 0; row < this->nrrows; row++) {
    for (unsigned int col = 0; col < this->nrcolumns; col++) {
      for (unsigned int depth = 0; depth < this->nrdepths; depth++) {
        SubCubeItem * item = this->getOrBuildSubCube(action, col, row, depth);
        if (!item->invisible) this->framelist.push_back(item);
      }
    }
  }
}

// How far each tile of the frame lies from the viewer, in world space:
// its sort distance and its bounding sphere along the viewing direction.
void
Pyx3DTexCube::measureTiles(SoGLRenderAction * action)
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
    SubCubeItem * item = this->framelist[i];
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

// Cuts numslices view-aligned slices, nearest first, through the tiles
// of the frame, asking the abort callback before each one.
void
Pyx3DTexCube::cutSlices(SoGLRenderAction * action, unsigned int numslices)
{
  SoState * state = action->getState();
  const SbViewVolume & vv = SoViewVolumeElement::get(state);
  const SbMatrix & modelmatrix = SoModelMatrixElement::get(state);
  const SbMatrix worldtocube = modelmatrix.inverse();

  const SbBox3f volume = worldBox(this->origin, -this->origin, modelmatrix);
  const float r = halfDiagonal(volume);
  const float d = float(fabs(vv.getPlane(0.0f).getDistance(volume.getCenter())));
  const float start = d - r;
  const float step = 2.0f * r / float(numslices);

  static const SbVec2f positions[4] = {
    SbVec2f(-2.0f, 2.0f), SbVec2f(2.0f, 2.0f), SbVec2f(2.0f, -2.0f), SbVec2f(-2.0f, -2.0f)
  };
  for (unsigned int s = 0; s < numslices; s++) {
    if (this->abortfunc) {
      const int code = this->abortfunc(int(numslices), int(numslices - s),
                                       this->abortfuncdata);
      if (code == 1) break;     // ABORT: the slices cut so far are drawn
      if (code == 2) continue;  // SKIP
    }
    const float e = start + float(s) * step;
    SbVec3f corners[4];
    for (int c = 0; c < 4; c++) {
      worldtocube.multVecMatrix(vv.getPlanePoint(e, positions[c]), corners[c]);
    }
    // One plane for all tiles, so that they cut it alike.
    const SbPlane slice(corners[0], corners[1], corners[2]);
    for (size_t i = 0; i < this->framelist.size(); i++) {
      const SubCubeItem * item = this->framelist[i];
      if (e > item->eyeplanedistance + item->radius ||
          item->eyeplanedistance - item->radius > e) {
        continue;
      }
      item->cube->intersectSlice(slice);
    }
  }
}

/*!
  Draws \a numslices view-aligned slices through the volume, back to
  front (PYX_DEBUG_MAX_SLICES, when not 0, replaces the count).
*/
void
Pyx3DTexCube::render(SoGLRenderAction * action, unsigned int numslices)
{
  const int maxslices = PyxUtil::debugMaxSlices();
  if (maxslices > 0) numslices = (unsigned int)maxslices;
  if (numslices == 0) return;
  // Each slice costs a polygon per tile it meets, kept until the tiles
  // draw: a count far beyond what the voxels can show would hold memory
  // and time without limit.
  const unsigned int most = this->mostUsefulSlices();
  if (numslices > most) {
    PyxUtil::postWarningOnce(warned_too_many_slices, "Pyx3DTexCube::render",
                             "%u slices asked for, %u drawn: more than %u per voxel "
                             "along the volume's diagonal show nothing more",
                             numslices, most, PyxSliceCount::SLICES_PER_VOXEL);
    numslices = most;
  }

  this->collectTiles(action, TRUE);
  this->measureTiles(action);
  this->cutSlices(action, numslices);
  std::sort(this->framelist.begin(), this->framelist.end(), fartherFirst);
  this->renderSubCubes(action);
}

// Maps the calling node's coordinates into the cube's space: the inverse
// of the voxel-to-object transform the node applied.
SbMatrix
Pyx3DTexCube::nodeToCube(SoState * state)
{
  const PyxVoxelBlockElement * vbelem = PyxVoxelBlockElement::getInstance(state);
  assert(vbelem != NULL && "vbelem != NULL");
  SbMatrix voxeltoobject;
  PyxUtil::voxelToObjectTransform(vbelem, voxeltoobject);
  return voxeltoobject.inverse();
}

/*!
  Draws the cut of \a plane (in the calling node's coordinates) through
  the volume.
*/
void
Pyx3DTexCube::renderObliqueSlice(SoGLRenderAction * action, const SbPlane & plane)
{
  SoState * state = action->getState();
  const PyxVoxelBlockElement * vbelem = PyxVoxelBlockElement::getInstance(state);
  assert(vbelem != NULL && "vbelem != NULL");
  const SbBox3f & box = vbelem->getUnitDimensionsBox();

  // Three points of the plane, mapped into the cube's space: the foot of
  // the box centre and two points beside it along the plane.
  const SbVec3f & n = plane.getNormal();
  SbVec3f u, v;
  Pyx3DTexSubCube::planeFrame(n, u, v);
  const SbVec3f boxcentre = box.getCenter();
  const float size = (box.getMax() - box.getMin()).length();
  const SbVec3f foot = boxcentre - n * plane.getDistance(boxcentre);
  const SbMatrix tocube = Pyx3DTexCube::nodeToCube(state);
  SbVec3f points[3];
  tocube.multVecMatrix(foot, points[0]);
  tocube.multVecMatrix(foot + u * size, points[1]);
  tocube.multVecMatrix(foot + v * size, points[2]);
  const SbPlane cut(points[0], points[1], points[2]);

  this->collectTiles(action, FALSE);
  for (size_t i = 0; i < this->framelist.size(); i++) {
    this->framelist[i]->cube->intersectSlice(cut);
  }
  this->renderSubCubes(action);
}

/*!
  Draws the polygons of an indexed face set or triangle strip set
  (\a settype) textured by the volume. Vertices are in the calling
  node's coordinates.
*/
void
Pyx3DTexCube::renderIndexedSet(SoGLRenderAction * action, const SbVec3f * vertexarray,
                               int numvertices, const int * indices,
                               unsigned int numindices, int settype)
{
  assert(vertexarray && "vertexarray");
  assert(indices && "indices");
  SbMatrix tocube;
  if (!this->startSet(action, settype, tocube)) return;
  for (SubCubeItem * item : this->framelist) {
    if (settype == FACE_SET) {
      item->cube->intersectIndexedFaceSet(vertexarray, numvertices, indices, numindices, tocube);
    }
    else {
      item->cube->intersectIndexedTriangleStripSet(vertexarray, numvertices, indices, numindices,
                                                   tocube);
    }
  }
  this->renderSubCubes(action);
}

/*!
  Draws the polygons of a face set or triangle strip set (\a settype)
  with \a numVertices[p] vertices in polygon or strip p, read
  consecutively from \a vertexarray.
*/
void
Pyx3DTexCube::renderNonIndexedSet(SoGLRenderAction * action, const SbVec3f * vertexarray,
                                  int numvertices, const int * numVertices,
                                  unsigned int numpolygons, int settype)
{
  assert(vertexarray && "vertexarray");
  assert(numVertices && "numVertices");
  SbMatrix tocube;
  if (!this->startSet(action, settype, tocube)) return;
  for (SubCubeItem * item : this->framelist) {
    if (settype == FACE_SET) {
      item->cube->intersectFaceSet(vertexarray, numvertices, numVertices, numpolygons, tocube);
    }
    else {
      item->cube->intersectTriangleStripSet(vertexarray, numvertices, numVertices, numpolygons,
                                            tocube);
    }
  }
  this->renderSubCubes(action);
}

// What the set renders share before they cut: the tiles of the frame and
// the map from the node's coordinates to the cube's. FALSE for a set type
// this cube does not draw.
SbBool
Pyx3DTexCube::startSet(SoGLRenderAction * action, int settype, SbMatrix & tocube)
{
  if (settype != FACE_SET && settype != TRIANGLE_STRIP_SET) {
    assert(FALSE && "Unknown set type!");
    return FALSE;
  }
  tocube = Pyx3DTexCube::nodeToCube(action->getState());
  this->collectTiles(action, FALSE);
  return TRUE;
}

void
Pyx3DTexCube::renderSubCubes(SoGLRenderAction * action)
{
  for (size_t i = 0; i < this->framelist.size(); i++) this->framelist[i]->cube->render(action);
  this->framelist.clear();
}
