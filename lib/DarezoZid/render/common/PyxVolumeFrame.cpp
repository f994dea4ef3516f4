/*!
  \class PyxVolumeFrame PyxVolumeFrame.h DarezoZid/render/common/PyxVolumeFrame.h
  \brief The inputs of one draw of a volume, read from the state once.
*/

#include "DarezoZid/render/common/PyxVolumeFrame.h"

#include <cassert>

#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/elements/SoDrawStyleElement.h>
#include <Inventor/misc/SoState.h>

#include <DarezoZid/elements/PyxVoxelBlockElement.h>
#include <DarezoZid/elements/SoTransferFunctionElement.h>

#include "DarezoZid/elements/PyxGLInterpolationElement.h"
#include "DarezoZid/elements/PyxLightingElement.h"
#include "DarezoZid/elements/PyxPageSizeElement.h"
#include "DarezoZid/misc/PyxCLUT.h"
#include "DarezoZid/misc/PyxGLCapabilities.h"
#include "DarezoZid/render/common/PyxComposition.h"

// Reads what one volume draw needs out of the traversal state into a plain struct. gather() builds
// on gatherState() and then overwrites the table, the palette decision, the composition and the
// abort callback, so a field read in gatherState() reaches both kinds of caller. Neither function
// takes a reference on the volume element, table or state it stores, so a frame belongs to the
// traversal that built it.
PyxVolumeFrame
PyxVolumeFrame::gather(SoGLRenderAction * action, int alphause, int composition,
                       AbortCallback * abortfunc, void * abortdata)
{
  PyxVolumeFrame frame = PyxVolumeFrame::gatherState(action);
  frame.clut = PyxCLUT::getCLUT(SoTransferFunctionElement::getInstance(action->getState()),
                                PyxCLUT::AlphaUse(alphause));
  // Needs both fields set above: with palettetextures FALSE the table's size is not even checked,
  // otherwise a 256-entry table gives TRUE.
  frame.palette = frame.palettetextures && PyxCLUT::isPaletteSized(frame.clut);
  frame.composition = composition;
  frame.abortfunc = abortfunc;
  frame.abortdata = abortdata;
  return frame;
}

PyxVolumeFrame
PyxVolumeFrame::gatherState(SoGLRenderAction * action)
{
  SoState * state = action->getState();
  PyxVolumeFrame frame;
  frame.voxelblock = PyxVoxelBlockElement::getInstance(state);
  assert(frame.voxelblock != NULL && "vbelem != NULL");
  // Where asserts are compiled out, a missing volume element yields node id 0 instead of a NULL
  // dereference.
  frame.nodeid = frame.voxelblock ? uint32_t(frame.voxelblock->getNodeId()) : 0;
  frame.clut = NULL;
  frame.palette = FALSE;
  // Decided without a table, so a drawer with its own table can combine it with that table's size.
  frame.palettetextures = PyxCLUT::usePaletteTextures(action);
  assert(PyxLightingElement::getInstance(state) != NULL && "lightelem != NULL");
  frame.lighting = PyxLightingElement::get(state);
  PyxLightingElement::getDirectionAndIntensity(state, frame.lightdirection,
                                               frame.lightintensity);
  frame.interpolation = PyxGLInterpolationElement::get(state);
  frame.pagesize = PyxPageSizeElement::get(state);
  frame.glue = PyxGLCapabilities::getGlue(state);
  frame.contextid = action->getCacheContext();
  frame.composition = PyxComposition::ALPHA_BLENDING;
  frame.abortfunc = NULL;
  frame.abortdata = NULL;
  // Other styles, such as POINTS, leave this FALSE.
  frame.outlined = SoDrawStyleElement::get(state) == SoDrawStyleElement::LINES;
  frame.state = state;
  return frame;
}
