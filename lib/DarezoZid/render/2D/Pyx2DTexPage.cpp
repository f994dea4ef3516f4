/*!
  \class Pyx2DTexPage Pyx2DTexPage.h DarezoZid/render/2D/Pyx2DTexPage.h
  \brief One axis-aligned slice of the current volume as a grid of tiles.

  OpenGL 2D textures have power-of-two sizes, so a page cuts its slice
  into tiles of at most the sub-page size in voxels, each drawn as one
  quad with one texture object. Tiles are built lazily, the first time
  they are drawn, and remember the volume they were built for: a tile
  of another volume is rebuilt on the next draw.

  The in-plane axes of a slice perpendicular to X are (Z, Y), to Y
  (X, Z) and to Z (X, Y).
*/

#include "DarezoZid/render/2D/Pyx2DTexPage.h"

#include <cassert>
#include <new>

#include <Inventor/C/tidbits.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/SbBox2s.h>

#include <DarezoZid/elements/PyxVoxelBlockElement.h>

#include "DarezoZid/misc/PyxCLUT.h"
#include "DarezoZid/misc/PyxOutOfMemory.h"
#include "DarezoZid/misc/PyxVoxelLayout.h"
#include "DarezoZid/render/2D/Pyx2DTexSubPage.h"
#include "DarezoZid/render/common/PyxTextureObject.h"
#include "DarezoZid/render/common/PyxVolumeFrame.h"

namespace {

uint32_t
current_volume_id(SoState * state)
{
  const PyxVoxelBlockElement * vbelem = PyxVoxelBlockElement::getInstance(state);
  assert(vbelem);
  return uint32_t(vbelem->getNodeId());
}

} // namespace

/*!
  A page for slice \a sliceidx along \a axis of the volume on the
  action's state, cut into tiles of \a subpagetexsize voxels (both
  positive powers of two).
*/
Pyx2DTexPage::Pyx2DTexPage(SoGLRenderAction * action, unsigned int axis,
                           unsigned int sliceidx, const SbVec2s & subpagetexsize)
  : Pyx2DTexPage(PyxVolumeFrame::gatherState(action), axis, sliceidx, subpagetexsize)
{
}

Pyx2DTexPage::Pyx2DTexPage(const PyxVolumeFrame & frame, unsigned int axis,
                           unsigned int sliceidx, const SbVec2s & subpagetexsize)
  : axis(axis), sliceidx(sliceidx), subpagesize(subpagetexsize),
    nrcolumns(0), nrrows(0)
{
  assert(subpagetexsize[0] > 0 && subpagetexsize[1] > 0);
  assert(coin_is_power_of_two(subpagetexsize[0]));
  assert(coin_is_power_of_two(subpagetexsize[1]));

  const PyxVoxelBlockElement * vbelem = frame.voxelblock;
  assert(vbelem);
  const SbVec3s & dims = vbelem->getVoxelCubeDimensions();
  assert(dims[0] > 0 && dims[1] > 0 && dims[2] > 0);

  this->dimensions = PyxVoxelLayout::inPlane(dims, axis);
  this->nrcolumns = (this->dimensions[0] + this->subpagesize[0] - 1) / this->subpagesize[0];
  this->nrrows = (this->dimensions[1] + this->subpagesize[1] - 1) / this->subpagesize[1];
  assert(this->nrcolumns > 0 && this->nrrows > 0);
}

Pyx2DTexPage::~Pyx2DTexPage()
{
  this->releaseAllSubPages();
}

/*!
  Draws the whole slice as the parallelogram \a origin, \a origin +
  \a widthvec, \a origin + \a widthvec + \a heightvec, \a origin +
  \a heightvec. Tiles are drawn row by row.
*/
void
Pyx2DTexPage::render(SoGLRenderAction * action, const SbVec3f & origin,
                     const SbVec3f & widthvec, const SbVec3f & heightvec)
{
  this->render(PyxVolumeFrame::gatherState(action), origin, widthvec, heightvec);
}

void
Pyx2DTexPage::render(const PyxVolumeFrame & frame, const SbVec3f & origin,
                     const SbVec3f & widthvec, const SbVec3f & heightvec)
{
  const SbVec3f subwidth =
    widthvec * float(this->subpagesize[0]) / float(this->dimensions[0]);
  const SbVec3f subheight =
    heightvec * float(this->subpagesize[1]) / float(this->dimensions[1]);
  SoState * state = frame.state;
  if (PyxOutOfMemory::hasFailed(state)) {
    // Nothing of the volume is drawn here any more: its tiles would
    // only hold memory. Another context builds them again.
    this->releaseAllSubPages();
    return;
  }

  try {
    this->renderSubPages(frame, origin, subwidth, subheight);
  }
  catch (const std::bad_alloc &) {
    PyxOutOfMemory::report(state, "Pyx2DTexPage::render", "building the tiles of a page");
  }
}

void
Pyx2DTexPage::renderSubPages(const PyxVolumeFrame & frame, const SbVec3f & origin,
                             const SbVec3f & subwidth, const SbVec3f & subheight)
{
  for (int row = 0; row < this->nrrows; row++) {
    for (int col = 0; col < this->nrcolumns; col++) {
      SubPage * item = this->findSubPage(frame.nodeid, col, row);
      if (!item) item = this->buildSubPage(frame, col, row);
      // No item: the tile's texels found no memory, and the volume is
      // drawn no more in this context.
      if (!item) return;
      if (item->invisible) continue;
      assert(item->page != NULL);
      const SbVec3f corner =
        origin + subwidth * float(col) + subheight * float(row);
      item->page->render(frame, corner, subwidth, subheight);
    }
  }
}

/*!
  Switches the page to \a newclut. Tiles whose texture holds palette
  indices keep it and only get the new table, as long as that table can
  be a palette and maps voxel values to indices as the old one did; RGBA
  and invisible tiles were made with the old colours and, like palette
  tiles under a table of another size, shift or offset, are rebuilt on
  the next draw.
*/
void
Pyx2DTexPage::setPalette(const PyxCLUT * newclut)
{
  assert(newclut != NULL);
  this->clut = newclut;

  if (this->subpages.empty()) return;
  for (int col = 0; col < this->nrcolumns; col++) {
    for (int row = 0; row < this->nrrows; row++) {
      SubPage * item = this->subpages[this->calcSubPageIdx(row, col)].get();
      if (!item) continue;
      assert(item->invisible || item->page);
      if (item->invisible || !item->page->getTextureObject()->isPaletteFor(newclut)) {
        this->releaseSubPage(row, col);
      }
      else {
        item->page->setPalette(newclut);
      }
    }
  }
}

/*!
  The table in use, NULL before the first setPalette().
*/
const PyxCLUT *
Pyx2DTexPage::getPalette(void) const
{
  return this->clut;
}

/*!
  The tile at (\a col, \a row) when it exists and was built for the
  volume now on \a state. A tile of another volume is released.
*/
Pyx2DTexPage::SubPage *
Pyx2DTexPage::getSubPage(SoState * state, int col, int row)
{
  return this->findSubPage(current_volume_id(state), col, row);
}

// getSubPage() for the volume of node id volumeid, which render() reads
// once for all its tiles.
Pyx2DTexPage::SubPage *
Pyx2DTexPage::findSubPage(uint32_t volumeid, int col, int row)
{
  if (this->subpages.empty()) return NULL;
  assert((col >= 0) && (col < this->nrcolumns));
  assert((row >= 0) && (row < this->nrrows));
  SubPage * item = this->subpages[this->calcSubPageIdx(row, col)].get();
  if (!item) return NULL;
  if (item->volumedataid == volumeid) return item;
  this->releaseSubPage(row, col);
  return NULL;
}

/*!
  Builds the tile at (\a col, \a row). A tile whose texels would all be
  transparent gets no texture and is marked invisible.
*/
Pyx2DTexPage::SubPage *
Pyx2DTexPage::buildSubPage(SoGLRenderAction * action, int col, int row)
{
  return this->buildSubPage(PyxVolumeFrame::gatherState(action), col, row);
}

Pyx2DTexPage::SubPage *
Pyx2DTexPage::buildSubPage(const PyxVolumeFrame & frame, int col, int row)
{
  assert(this->findSubPage(frame.nodeid, col, row) == NULL);
  assert(this->clut != NULL);
  if (this->subpages.empty()) this->subpages.resize(this->nrcolumns * this->nrrows);

  SbVec2s min(short(col * this->subpagesize[0]), short(row * this->subpagesize[1]));
  SbVec2s max(short(SbMin((col + 1) * this->subpagesize[0], int(this->dimensions[0]))),
              short(SbMin((row + 1) * this->subpagesize[1], int(this->dimensions[1]))));
  const SbBox2s cutpage(min, max);
  const SbVec2s texsize = max - min;

  PyxTextureObject * texobj =
    PyxTextureObject::create(frame, this->clut, texsize, cutpage,
                             this->axis, this->sliceidx);
  // A tile without texels for lack of memory is not invisible: another
  // context or a new volume tries it again.
  if (!texobj && PyxOutOfMemory::hasFailed(frame.state)) return NULL;

  SubPage * item = new SubPage;
  item->volumedataid = frame.nodeid;
  item->invisible = (texobj == NULL);
  if (texobj) {
    item->page.reset(new Pyx2DTexSubPage(texobj, this->subpagesize, texsize));
    item->page->setPalette(this->clut);
  }
  this->subpages[this->calcSubPageIdx(row, col)].reset(item);
  return item;
}

void
Pyx2DTexPage::releaseSubPage(int row, int col)
{
  if (this->subpages.empty()) return;
  this->subpages[this->calcSubPageIdx(row, col)].reset();
}

void
Pyx2DTexPage::releaseAllSubPages(void)
{
  this->subpages.clear();
}

int
Pyx2DTexPage::calcSubPageIdx(int row, int col) const
{
  return col + row * this->nrcolumns;
}
