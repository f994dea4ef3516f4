/*!
  \class PyxBrickAtlas PyxBrickAtlas.h DarezoZid/render/3D/PyxBrickAtlas.h
  \brief The palette bricks of a grid in one 3D texture, with value ranges per cell.

  Each brick's own voxels go to their place in a texture of the
  volume's size: what the bricks' frames held is then the neighbouring
  brick's texels, so filtering across a face is as before. The bricks'
  own textures are not made while they are packed.

  A cell is a block of at most CELL_EDGE voxels on a side, aligned with
  the bricks. Its range covers the voxels any sample inside it reads:
  its own and one layer around them (linear interpolation reaches half
  a voxel beyond the sample's voxel).
*/

#include "DarezoZid/render/3D/PyxBrickAtlas.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include <GL/gl.h>
#include <GL/glext.h>

#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/misc/SoState.h>

#include <DarezoZid/elements/PyxVoxelBlockElement.h>

#include "DarezoZid/elements/PyxGLInterpolationElement.h"
#include "DarezoZid/misc/PyxCLUT.h"
#include "DarezoZid/misc/PyxGLCapabilities.h"
#include "DarezoZid/misc/PyxGLErrors.h"
#include "DarezoZid/misc/PyxResourceManager.h"
#include "DarezoZid/misc/PyxUtil.h"
#include "DarezoZid/misc/PyxVoxelLayout.h"
#include "DarezoZid/render/3D/Pyx3DTexSubCube.h"
#include "DarezoZid/render/common/PyxTextureObject.h"

namespace {

// The cells' edge in voxels: small enough to skip the empty space
// around an object, large enough that a ray crosses a cell in several
// samples.
const int CELL_EDGE = 8;

// Numbers the packings of all atlases, so that a brick marked by one is
// written again by a new one.
unsigned long packings = 0;

// A 3D texture of size, clamped at its edges, nearest filtered.
GLuint
make3DTexture(const cc_glglue * glue, const SbVec3s & size, GLint internalformat,
              GLenum format)
{
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_3D, texture);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
  cc_glglue_glTexImage3D(glue, GL_TEXTURE_3D, 0, internalformat, size[0], size[1], size[2], 0,
                         format, GL_UNSIGNED_BYTE, NULL);
  return texture;
}

} // namespace

PyxBrickAtlas::PyxBrickAtlas(void)
  : contextid(0), texture(0), cells(0), packing(0), dimensions(0, 0, 0), format(0),
    cellsize(0, 0, 0), cellcount(0, 0, 0), filter(0), cellschanged(FALSE),
    classifiedserial(0), classifiedskipping(FALSE)
{
}

PyxBrickAtlas::~PyxBrickAtlas()
{
  this->releaseTextures();
}

// The context went with its textures.
void
PyxBrickAtlas::contextDestroyed(void * closure, uint32_t contextid)
{
  PyxBrickAtlas * atlas = static_cast<PyxBrickAtlas *>(closure);
  atlas->texture = 0;
  atlas->cells = 0;
  atlas->packing = 0;
  (void)contextid;
}

void
PyxBrickAtlas::releaseTextures(void)
{
  if (this->texture == 0) return;
  PyxResourceManager * manager = PyxResourceManager::find(this->contextid);
  if (manager) {
    manager->scheduleTextureDeletion(this->texture);
    manager->scheduleTextureDeletion(this->cells);
    manager->remove(this);
  }
  this->texture = 0;
  this->cells = 0;
  this->packing = 0;
}

// Whether the frame's bricks can share one texture: every brick of the
// grid drawn, all palette bricks of one texel format the lookup
// programs read, and the volume within the largest texture.
SbBool
PyxBrickAtlas::fits(SoGLRenderAction * action, PyxBrickGrid * grid, GLenum & pixelformat) const
{
  SoState * state = action->getState();
  const cc_glglue * glue = PyxGLCapabilities::getGlue(state);
  if (!PyxCLUT::useFragmentProgramLookup(glue) ||
      !PyxGLCapabilities::has(glue, PyxGLCapabilities::TEXTURE_NON_POWER_OF_TWO) ||
      PyxUtil::flippedYAxisEnabled()) {
    return FALSE;
  }
  const SbVec3s gridsize = grid->getGridSize();
  const std::vector<PyxBrickGrid::Brick *> & bricks = grid->visible();
  if (bricks.size() != size_t(gridsize[0]) * size_t(gridsize[1]) * size_t(gridsize[2])) {
    return FALSE;
  }
  GLint largest = 0;
  glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &largest);
  const SbVec3s & dims = grid->getDimensions();
  if (dims[0] > largest || dims[1] > largest || dims[2] > largest) return FALSE;
  pixelformat = 0;
  for (const PyxBrickGrid::Brick * brick : bricks) {
    const PyxTextureObject * texture = brick->cube->getTextureObject();
    if (!texture->isPaletted()) return FALSE;
    const GLenum brickformat = texture->getLookupPixelFormat();
    if (brickformat != GL_LUMINANCE && brickformat != GL_RGBA) return FALSE;
    if (pixelformat != 0 && brickformat != pixelformat) return FALSE;
    pixelformat = brickformat;
  }
  return pixelformat != 0;
}

// The packed texture and the cells' in the action's context; FALSE,
// with none made, when the driver has no memory for them.
SbBool
PyxBrickAtlas::makeTextures(const cc_glglue * glue, uint32_t context, const PyxBrickGrid * grid,
                            GLenum pixelformat)
{
  SbString errors;
  PyxGLErrors::collect(errors);  // earlier errors are not ours
  this->dimensions = grid->getDimensions();
  this->format = pixelformat;
  const SbVec3s & brick = grid->getSubCubeSize();
  for (int axis = 0; axis < 3; axis++) {
    this->cellsize[axis] = short(std::min<int>(CELL_EDGE, brick[axis]));
    this->cellcount[axis] = short((this->dimensions[axis] + this->cellsize[axis] - 1) /
                                  this->cellsize[axis]);
  }
  // One red byte samples faster than a luminance byte on some drivers
  // (llvmpipe), and reads alike in the shader.
  const SbBool red = cc_glglue_glversion_matches_at_least(glue, 3, 0, 0) ||
    cc_glglue_glext_supported(glue, "GL_ARB_texture_rg");
  const GLint internalformat = pixelformat == GL_RGBA ? GL_RGBA8 : (red ? GL_R8 : GL_LUMINANCE8);
  this->texture = make3DTexture(glue, this->dimensions, internalformat, pixelformat);
  this->cells = make3DTexture(glue, this->cellcount, GL_RGBA8, GL_RGBA);
  this->filter = 0;
  if (PyxGLErrors::collect(errors) > 0) {
    glDeleteTextures(1, &this->texture);
    glDeleteTextures(1, &this->cells);
    this->texture = this->cells = 0;
    return FALSE;
  }
  const size_t count = size_t(this->cellcount[0]) * this->cellcount[1] * this->cellcount[2];
  this->lowest.assign(count, 0);
  this->highest.assign(count, 255);
  this->celltexels.assign(count * 4, 0);
  this->contextid = context;
  PyxResourceManager::getInstance(this->contextid)->set(this, this, contextDestroyed, this);
  this->packing = ++packings;
  this->cellschanged = FALSE;
  return TRUE;
}

/*!
  Writes the bricks of the grid's frame that the texture does not hold
  yet; FALSE when they cannot share one texture in this context.
*/
SbBool
PyxBrickAtlas::pack(SoGLRenderAction * action, PyxBrickGrid * grid)
{
  GLenum pixelformat = 0;
  if (!this->fits(action, grid, pixelformat)) return FALSE;
  SoState * state = action->getState();
  const uint32_t context = uint32_t(action->getCacheContext());
  if (this->texture != 0 && (context != this->contextid ||
                             grid->getDimensions() != this->dimensions ||
                             pixelformat != this->format)) {
    this->releaseTextures();
  }
  if (this->texture == 0 &&
      !this->makeTextures(PyxGLCapabilities::getGlue(state), context, grid, pixelformat)) {
    return FALSE;
  }

  glBindTexture(GL_TEXTURE_3D, this->texture);
  const SbVec3f & origin = grid->getOrigin();
  for (PyxBrickGrid::Brick * brick : grid->visible()) {
    if (brick->packing == this->packing) continue;
    const SbVec3f corner = brick->origin - origin;
    const SbVec3s first(short(std::lround(corner[0])), short(std::lround(corner[1])),
                        short(std::lround(corner[2])));
    if (!brick->cube->getTextureObject()->writeInterior(state, first)) return FALSE;
    this->measureCells(state, first, brick->cube->getCubeSize());
    brick->packing = this->packing;
    this->cellschanged = TRUE;
  }
  return TRUE;
}

// The ranges of the cells of the brick whose voxels start at first.
void
PyxBrickAtlas::measureCells(SoState * state, const SbVec3s & first, const SbVec3s & size)
{
  const PyxVoxelBlockElement * vbelem = PyxVoxelBlockElement::getInstance(state);
  if (!vbelem || !vbelem->isValidVolume()) return;
  const uint8_t * voxels = vbelem->getVoxels();
  const unsigned int unit = vbelem->getBytesPrVoxel();
  if (unit != 1 && unit != 2) return;  // the cells keep spanning every value
  const SbVec3s & dims = this->dimensions;
  const SbVec3s & edge = this->cellsize;
  for (int cz = first[2] / edge[2]; cz * edge[2] < first[2] + size[2]; cz++)
  for (int cy = first[1] / edge[1]; cy * edge[1] < first[1] + size[1]; cy++)
  for (int cx = first[0] / edge[0]; cx * edge[0] < first[0] + size[0]; cx++) {
    const int cell[3] = { cx, cy, cz };
    int low[3], high[3];
    for (int axis = 0; axis < 3; axis++) {
      low[axis] = std::max(0, cell[axis] * edge[axis] - 1);
      high[axis] = std::min(int(dims[axis]), (cell[axis] + 1) * edge[axis] + 1);
    }
    unsigned int lo = 255, hi = 0;
    for (int z = low[2]; z < high[2]; z++) {
      for (int y = low[1]; y < high[1]; y++) {
        const size_t row = PyxVoxelLayout::index(low[0], y, z, dims);
        if (unit == 1) {
          const auto range = std::minmax_element(voxels + row, voxels + row + (high[0] - low[0]));
          lo = std::min(lo, unsigned(*range.first));
          hi = std::max(hi, unsigned(*range.second));
          continue;
        }
        for (int x = 0; x < high[0] - low[0]; x++) {
          const unsigned int byte = PyxVoxelLayout::read(voxels, row + x, unit) >> 8;
          lo = std::min(lo, byte);
          hi = std::max(hi, byte);
        }
      }
    }
    const size_t at = size_t(cx) + this->cellcount[0] * (size_t(cy) + this->cellcount[1] * cz);
    this->lowest[at] = uint8_t(std::min(lo, hi));
    this->highest[at] = uint8_t(hi);
  }
}

/*!
  The cells' texels under a table (see the class comment), uploaded when
  the table, the skipping or the cells changed since the last upload.
*/
void
PyxBrickAtlas::classify(const cc_glglue * glue, const std::vector<unsigned int> & visiblebelow,
                        unsigned long tableserial, SbBool skipping)
{
  if (!this->cells) return;
  if (!this->cellschanged && tableserial == this->classifiedserial &&
      skipping == this->classifiedskipping) {
    return;
  }
  const size_t count = this->lowest.size();
  for (size_t i = 0; i < count; i++) {
    const unsigned int low = skipping ? this->lowest[i] : 0;
    const unsigned int high = skipping ? this->highest[i] : 255;
    uint8_t * texel = &this->celltexels[4 * i];
    texel[CELL_VISIBLE] = visiblebelow[high + 1] > visiblebelow[low] ? 255 : 0;
    texel[CELL_HIGHEST] = uint8_t(high);
    texel[CELL_LOWEST] = uint8_t(low);
  }
  glBindTexture(GL_TEXTURE_3D, this->cells);
  // Rows of RGBA bytes: aligned as the default unpacking wants.
  cc_glglue_glTexSubImage3D(glue, GL_TEXTURE_3D, 0, 0, 0, 0, this->cellcount[0],
                            this->cellcount[1], this->cellcount[2], GL_RGBA, GL_UNSIGNED_BYTE,
                            this->celltexels.data());
  this->cellschanged = FALSE;
  this->classifiedserial = tableserial;
  this->classifiedskipping = skipping;
}

/*!
  Binds the packed texture to the active unit, filtered as the state's
  interpolation element says.
*/
void
PyxBrickAtlas::bindVolume(SoState * state)
{
  glBindTexture(GL_TEXTURE_3D, this->texture);
  const GLint wanted = PyxGLInterpolationElement::get(state);
  if (wanted == this->filter) return;
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, wanted);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, wanted);
  this->filter = wanted;
}

void
PyxBrickAtlas::bindCells(void) const
{
  glBindTexture(GL_TEXTURE_3D, this->cells);
}
