/*!
  \class PyxVolumeSetDrawer PyxVolumeSetDrawer.h DarezoZid/nodes/PyxVolumeSetDrawer.h
  \brief The cube, the GL state and the outside parts of the volume-textured sets.

  Both renderers of the geometry nodes (indexed and non-indexed) draw
  through one of these. The cube is a PyxCubeHandler's, kept across
  frames by the handler's rule: replaced when the volume's grid or the
  page size changes, its tiles rebuilt where their voxels changed, the
  colour table handed to it only when another comes back from the
  cache.

  The vertices handed to the cube are in the node's own coordinates, in
  which the volume fills its volume box; the cube maps them into voxel
  units itself, whatever transformation lies above the node.
*/

#include "DarezoZid/nodes/PyxVolumeSetDrawer.h"

#include <cassert>

#include <Inventor/SbBox3f.h>
#include <Inventor/SbMatrix.h>
#include <Inventor/SbPlane.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/elements/SoClipPlaneElement.h>
#include <Inventor/elements/SoCoordinateElement.h>
#include <Inventor/elements/SoGLLazyElement.h>
#include <Inventor/elements/SoModelMatrixElement.h>
#include <Inventor/elements/SoTextureQualityElement.h>
#include <Inventor/misc/SoState.h>
#include <Inventor/nodes/SoShape.h>
#include <Inventor/nodes/SoVertexProperty.h>
#include <Inventor/system/gl.h>

#include <DarezoZid/elements/PyxVoxelBlockElement.h>
#include <DarezoZid/elements/SoTransferFunctionElement.h>

#include "DarezoZid/elements/PyxGLInterpolationElement.h"
#include "DarezoZid/misc/PyxCLUT.h"
#include "DarezoZid/misc/PyxGLCapabilities.h"
#include "DarezoZid/misc/PyxGLErrors.h"
#include "DarezoZid/misc/PyxUtil.h"
#include "DarezoZid/render/3D/Pyx3DTexCube.h"
#include "DarezoZid/render/common/PyxVolumeFrame.h"

namespace {

SbBool warned_pending_gl_errors = FALSE;

// The scene's texture quality picks the filter: below this, nearest voxels.
const float LINEAR_TEXTURE_QUALITY = 0.1f;

} // namespace

PyxVolumeSetDrawer::Messages::Messages(const char * source, const char * nodenames)
  : source(source), nodenames(nodenames), warnedoffset(FALSE), warnedno3dtextures(FALSE),
    warnednotransferfunction(FALSE), warnedclipplanes(FALSE)
{
}

PyxVolumeSetDrawer::PyxVolumeSetDrawer(SoNode * master)
  : master(master), cube(NULL)
{
}

PyxVolumeSetDrawer::~PyxVolumeSetDrawer()
{
}

// The conditions under which the set is drawn at all.
SbBool
PyxVolumeSetDrawer::canDraw(SoGLRenderAction * action, float offset,
                            Messages & messages) const
{
  if (offset != 0.0f) {
    PyxUtil::postWarningOnce(messages.warnedoffset, messages.source,
                             "Support for offset > 0 not implemented yet.");
  }
  SoState * state = action->getState();
  if (!PyxGLCapabilities::has(state, PyxGLCapabilities::TEXTURE_3D)) {
    PyxUtil::postWarningOnce(messages.warnedno3dtextures, messages.source,
                             "Your OpenGL driver does not support 3D textures, which is "
                             "needed for rendering %s nodes", messages.nodenames);
    return FALSE;
  }
  const PyxVoxelBlockElement * voxelblock = PyxVoxelBlockElement::getInstance(state);
  if (!voxelblock || voxelblock->getNodeId() == 0 || !voxelblock->isValidVolume()) {
    return FALSE;
  }
  const SoTransferFunctionElement * transferfunction =
    SoTransferFunctionElement::getInstance(state);
  if (!transferfunction || !transferfunction->getTransferFunction()) {
    PyxUtil::postWarningOnce(messages.warnednotransferfunction, messages.source,
                             "no SoTransferFunction in scene graph before %s node -- "
                             "nothing drawn", this->master->getTypeId().getName().getString());
    return FALSE;
  }
  return TRUE;
}

SbBool
PyxVolumeSetDrawer::begin(SoGLRenderAction * action, float offset, Messages & messages)
{
  if (!this->canDraw(action, offset, messages)) return FALSE;
  SoState * state = action->getState();

  // From here on one unit is one voxel, the volume centred at the origin.
  state->push();
  SbMatrix voxeltoobject;
  PyxUtil::voxelToObjectTransform(PyxVoxelBlockElement::getInstance(state), voxeltoobject);
  SoModelMatrixElement::mult(state, this->master, voxeltoobject);

  SoGLLazyElement::getInstance(state)->send(state, SoLazyElement::ALL_MASK);
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glEnable(GL_TEXTURE_3D);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

  const PyxVolumeFrame frame =
    PyxVolumeFrame::gather(action, PyxCLUT::ALPHA_AS_IS, PyxCubeHandler::ALPHA_BLENDING);
  this->cube = this->cubes.keepCube(action, frame);
  assert(this->cube != NULL && "a transfer function was checked for");
  const SbBool linear = SoTextureQualityElement::get(state) >= LINEAR_TEXTURE_QUALITY;
  PyxGLInterpolationElement::set(state, linear ? GL_LINEAR : GL_NEAREST);
  PyxGLErrors::drain(messages.source, warned_pending_gl_errors);
  return TRUE;
}

void
PyxVolumeSetDrawer::end(SoGLRenderAction * action) const
{
  glPopAttrib();
  action->getState()->pop();
}

SbBool
PyxVolumeSetDrawer::hasFreeClipPlane(SoGLRenderAction * action, Messages & messages) const
{
  GLint maxplanes = 0;
  glGetIntegerv(GL_MAX_CLIP_PLANES, &maxplanes);
  const int used = SoClipPlaneElement::getInstance(action->getState())->getNum();
  if (used <= int(maxplanes) - 1) return TRUE;
  PyxUtil::postWarningOnce(messages.warnedclipplanes, messages.source,
                           "\"clipGeometry TRUE\": Not enough clip planes available. "
                           "(max=%d)", int(maxplanes));
  return FALSE;
}

void
PyxVolumeSetDrawer::renderOutsideParts(SoGLRenderAction * action, SoShape * clone) const
{
  SoState * state = action->getState();
  const SbBox3f & box = PyxVoxelBlockElement::getInstance(state)->getUnitDimensionsBox();
  const SbVec3f & lo = box.getMin();
  const SbVec3f & hi = box.getMax();
  // Each plane keeps the side its normal points to: beyond one face.
  // Geometry beyond an edge or a corner is drawn once per face it lies
  // beyond.
  const SbPlane beyondfaces[6] = {
    SbPlane(SbVec3f(0, 1, 0), hi), SbPlane(SbVec3f(0, -1, 0), lo),
    SbPlane(SbVec3f(0, 0, -1), lo), SbPlane(SbVec3f(0, 0, 1), hi),
    SbPlane(SbVec3f(1, 0, 0), hi), SbPlane(SbVec3f(-1, 0, 0), lo)
  };
  for (int i = 0; i < 6; i++) {
    state->push();
    SoClipPlaneElement::add(state, this->master, beyondfaces[i]);
    clone->GLRender(action);
    state->pop();
  }
}

const SbVec3f *
PyxVolumeSetDrawer::vertexArray(const SoNode * vertexproperty,
                                const SoCoordinateElement * coords, int & count)
{
  // As Coin's own sets: an empty vertex list leaves the state's coordinates.
  if (vertexproperty && vertexproperty->isOfType(SoVertexProperty::getClassTypeId())) {
    const SoMFVec3f & vertices = static_cast<const SoVertexProperty *>(vertexproperty)->vertex;
    count = vertices.getNum();
    if (count > 0) return vertices.getValues(0);
  }
  count = coords ? coords->getNum() : 0;
  if (count <= 0) return NULL;
  if (coords->is3D()) return coords->getArrayPtr3();
  this->vertices3.resize(size_t(count));
  for (int i = 0; i < count; i++) this->vertices3[size_t(i)] = coords->get3(i);
  return this->vertices3.data();
}
