/*!
  \class PyxPageHandler PyxPageHandler.h DarezoZid/render/2D/PyxPageHandler.h
  \brief Draws a volume as a stack of 2D texture pages.

  The handler keeps three stacks of pages, one per axis, each with one
  page per voxel layer. Every frame it picks the axis most nearly
  parallel to the viewing direction and draws the requested number of
  layers of that stack back to front, blended with the chosen
  composition, asking the abort callback before each slice.

  The caller has set the model matrix so that the volume is the unit
  cube centred at the origin. Stacks persist across frames and are
  dropped when the volume, the page size or the colour table changes,
  so a steady frame builds nothing and only draws.
*/

#include "DarezoZid/render/2D/PyxPageHandler.h"

#include <cassert>
#include <cmath>

#include <Inventor/C/tidbits.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/elements/SoGLLazyElement.h>
#include <Inventor/elements/SoModelMatrixElement.h>
#include <Inventor/elements/SoViewVolumeElement.h>
#include <Inventor/SbMatrix.h>
#include <Inventor/SbViewVolume.h>
#include <Inventor/system/gl.h>

#include <DarezoZid/elements/PyxVoxelBlockElement.h>

#include "DarezoZid/misc/PyxCLUT.h"
#include "DarezoZid/misc/PyxGLErrors.h"
#include "DarezoZid/misc/PyxUtil.h"
#include "DarezoZid/misc/PyxVoxelLayout.h"
#include "DarezoZid/nodes/PyxSliceCount.h"
#include "DarezoZid/render/2D/Pyx2DTexPage.h"
#include "DarezoZid/render/common/PyxCompositionBlending.h"
#include "DarezoZid/render/common/PyxVolumeFrame.h"

namespace {

SbBool warned_no_blend_equation = FALSE;
SbBool warned_abort_code = FALSE;
SbBool warned_pending_gl_errors = FALSE;
SbBool warned_too_many_slices = FALSE;

SbBool
valid_page_size(const SbVec3s & size)
{
  return PyxVoxelLayout::isTileSize(size[0]) && PyxVoxelLayout::isTileSize(size[1]) &&
    PyxVoxelLayout::isTileSize(size[2]);
}

// Spreads numslices slices evenly over a stack of depth layers and
// rounds each to the nearest layer.
unsigned int
slice_layer(unsigned int slice, unsigned int numslices, int depth)
{
  unsigned int layer = (unsigned int)
    (float(depth) * (float(slice) / float(numslices)) + 0.5f);
  if (layer >= (unsigned int)depth) layer = depth - 1;
  return layer;
}

int
ask_abort_callback(PyxPageHandler::AbortCallback * abortfunc, void * abortcbdata,
                   unsigned int numslices, unsigned int slice)
{
  if (!abortfunc) return PyxPageHandler::CONTINUE;
  const int code = abortfunc(int(numslices), int(slice + 1), abortcbdata);
  if (code < PyxPageHandler::CONTINUE || code > PyxPageHandler::SKIP) {
    PyxUtil::postWarningOnce(warned_abort_code, "PyxPageHandler::render",
                             "invalid return value %d from the abort "
                             "callback; the slice is skipped", code);
    return PyxPageHandler::SKIP;
  }
  return code;
}

} // namespace

/*!
  Takes the volume dimensions from the voxel-block element of the
  action's state.
*/
PyxPageHandler::PyxPageHandler(SoGLRenderAction * action)
  : subpagesize(PyxVoxelLayout::DEFAULT_TILE_SIZE, PyxVoxelLayout::DEFAULT_TILE_SIZE,
                PyxVoxelLayout::DEFAULT_TILE_SIZE), volumedataid(0)
{
  const PyxVoxelBlockElement * vbelem =
    PyxVoxelBlockElement::getInstance(action->getState());
  assert(vbelem);
  for (int axis = 0; axis < 3; axis++) {
    this->voldatadims[axis] = vbelem ? vbelem->getVoxelCubeDimensions()[axis] : 0;
  }
}

PyxPageHandler::~PyxPageHandler()
{
  this->releaseAllSlices();
}

/*!
  Draws \a numslices slices of the stack that faces the viewer, back to
  front, with the table, the composition and the abort callback (may be
  NULL, else asked before each slice) of \a frame.
*/
void
PyxPageHandler::render(SoGLRenderAction * action, const PyxVolumeFrame & frame,
                       unsigned int numslices)
{
  this->setPageSize(frame.pagesize);
  this->updateVolume(frame);
  if (frame.clut && frame.clut != this->clut) this->setPalette(frame.clut);

  SoState * state = action->getState();
  SoGLLazyElement::getInstance(state)->send(state, SoLazyElement::ALL_MASK);
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDisable(GL_LIGHTING);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  PyxGLErrors::drain("PyxPageHandler::render", warned_pending_gl_errors);
  glDisable(GL_CULL_FACE);

  PyxVolumeFrame unasked = frame;
  unasked.abortfunc = NULL;
  PyxCompositionBlending::composite(frame, "PyxPageHandler::render", warned_no_blend_equation,
                                    [&](SbBool last) {
    this->renderSlices(action, last ? frame : unasked, numslices);
  });

  glPopAttrib();
}

void
PyxPageHandler::updateVolume(const PyxVolumeFrame & frame)
{
  if (frame.nodeid == this->volumedataid) return;
  // The arrays are sized by the old dimensions.
  this->releaseAllSlices();
  const SbVec3s & dims = frame.voxelblock->getVoxelCubeDimensions();
  for (int axis = 0; axis < 3; axis++) this->voldatadims[axis] = dims[axis];
  this->volumedataid = frame.nodeid;
}
void
PyxPageHandler::renderSlices(SoGLRenderAction * action, const PyxVolumeFrame & frame,
                             unsigned int numslices)
{
  SbVec3f viewvec;
  this->getViewVector(action, viewvec);
  const int axis = this->getCurrentAxis(viewvec);
  const int depth = this->voldatadims[axis];
  // Without a table (no transfer function) there is nothing to draw with.
  if (depth <= 0 || !this->clut) return;
  const PyxVoxelBlockElement * vbelem = frame.voxelblock;
  // Each slice draws a page: a count far beyond the layers (MANUAL
  // numSlices 2147483647 from a file) would loop for nothing.
  numslices = PyxSliceCount::bounded(numslices, unsigned(depth), "the stack's axis",
                                     warned_too_many_slices, "PyxPageHandler::render");

  for (unsigned int i = 0; i < numslices; i++) {
    unsigned int layer = slice_layer(i, numslices, depth);
    if (viewvec[axis] < 0.0f) layer = depth - layer - 1;

    const int code = ask_abort_callback(frame.abortfunc, frame.abortdata, numslices, i);
    if (code == ABORT) break;
    if (code == SKIP) continue;

    SbVec3f origin, horizspan, verticalspan;
    vbelem->getPageGeometry(axis, int(layer), origin, horizspan, verticalspan);
    if (PyxUtil::flippedYAxisEnabled() && axis == 1) layer = depth - layer - 1;
    Pyx2DTexPage * page = this->getSlice(frame, axis, layer);
    page->render(frame, origin, horizspan, verticalspan);
  }
}

/*!
  The axis render() would slice along now.
*/
int
PyxPageHandler::getCurrentAxis(SoGLRenderAction * action) const
{
  SbVec3f viewvec;
  this->getViewVector(action, viewvec);
  return this->getCurrentAxis(viewvec);
}

/*!
  The axis most nearly parallel to \a viewvec; ties go to the lower
  axis. PYX_LOCK_AXIS (0, 1 or 2) overrides the choice; other values
  mean no lock.
*/
int
PyxPageHandler::getCurrentAxis(const SbVec3f & viewvec)
{
  const int locked = PyxUtil::lockedAxis();
  if (locked >= 0 && locked <= 2) return locked;

  const float ax = float(fabs(viewvec[0]));
  const float ay = float(fabs(viewvec[1]));
  const float az = float(fabs(viewvec[2]));
  if (ax >= ay && ax >= az) return 0;
  if (ay >= ax && ay >= az) return 1;
  return 2;
}

/*!
  The direction towards the viewer in the space of the current model
  matrix (not normalised).
*/
void
PyxPageHandler::getViewVector(SoGLRenderAction * action, SbVec3f & viewvec) const
{
  SoState * state = action->getState();
  const SbViewVolume & vv = SoViewVolumeElement::get(state);
  const SbMatrix & mm = SoModelMatrixElement::get(state);
  mm.inverse().multDirMatrix(-vv.getProjectionDirection(), viewvec);
}

/*!
  The page of layer \a sliceidx along \a axis, created on first use.
*/
Pyx2DTexPage *
PyxPageHandler::getSlice(SoGLRenderAction * action, unsigned int axis,
                         unsigned int sliceidx)
{
  return this->getSlice(PyxVolumeFrame::gatherState(action), axis, sliceidx);
}

Pyx2DTexPage *
PyxPageHandler::getSlice(const PyxVolumeFrame & frame, unsigned int axis,
                         unsigned int sliceidx)
{
  assert(axis <= 2);
  assert(sliceidx < (unsigned int)this->voldatadims[axis]);

  std::vector<std::unique_ptr<Pyx2DTexPage>> & stack = this->slices[axis];
  if (stack.empty()) stack.resize(this->voldatadims[axis]);
  std::unique_ptr<Pyx2DTexPage> & page = stack[sliceidx];
  if (!page) {
    page.reset(new Pyx2DTexPage(frame, axis, sliceidx, this->subPageSize(axis)));
    page->setPalette(this->clut);
  }
  return page.get();
}

// The two page-size components that lie in the slice plane of axis.
SbVec2s
PyxPageHandler::subPageSize(unsigned int axis) const
{
  return PyxVoxelLayout::inPlane(this->subpagesize, int(axis));
}

void
PyxPageHandler::releaseSlices(unsigned int axis)
{
  assert(axis <= 2);
  // Swapped out first, so the stack is empty while its pages go.
  std::vector<std::unique_ptr<Pyx2DTexPage>>().swap(this->slices[axis]);
}

void
PyxPageHandler::releaseAllSlices(void)
{
  for (unsigned int axis = 0; axis < 3; axis++) this->releaseSlices(axis);
}

/*!
  Hands \a newclut to every existing page (each decides which tiles to
  rebuild) and keeps it for pages made later.
*/
void
PyxPageHandler::setPalette(const PyxCLUT * newclut)
{
  for (int axis = 0; axis < 3; axis++) {
    for (const std::unique_ptr<Pyx2DTexPage> & page : this->slices[axis]) {
      if (page) page->setPalette(newclut);
    }
  }
  this->clut = newclut;
}

/*!
  Adopts a new page size and releases the stacks whose pages use a
  changed component. A size that is not a positive power of two on
  every axis (no data node has set one) keeps the current size.
*/
void
PyxPageHandler::setPageSize(const SbVec3s & size)
{
  if (!valid_page_size(size)) return;
  const SbBool changed[3] = {
    size[0] != this->subpagesize[0],
    size[1] != this->subpagesize[1],
    size[2] != this->subpagesize[2]
  };
  if (!changed[0] && !changed[1] && !changed[2]) return;
  this->subpagesize = size;
  // X concerns the stacks of axes 1 and 2, Y those of 0 and 2, Z those
  // of 0 and 1.
  if (changed[1] || changed[2]) this->releaseSlices(0);
  if (changed[0] || changed[2]) this->releaseSlices(1);
  if (changed[0] || changed[1]) this->releaseSlices(2);
}
