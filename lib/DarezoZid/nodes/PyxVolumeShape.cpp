/*!
  \class PyxVolumeShape PyxVolumeShape.h DarezoZid/nodes/PyxVolumeShape.h
  \brief The shape side shared by the nodes that draw a whole volume.

  SoVolumeRayCast draws where SoVolumeRender would, tells of a missing
  volume or table in the same words, and picks and bounds the same
  volume: both nodes call this one place for it.
*/

#include "DarezoZid/nodes/PyxVolumeShape.h"

#include <cassert>

#include <Inventor/actions/SoRayPickAction.h>
#include <Inventor/elements/SoLazyElement.h>
#include <Inventor/elements/SoModelMatrixElement.h>
#include <Inventor/nodes/SoShape.h>

#include <DarezoZid/details/SoVolumeRenderDetail.h>
#include <DarezoZid/elements/PyxVoxelBlockElement.h>
#include <DarezoZid/elements/SoTransferFunctionElement.h>

#include "DarezoZid/elements/PyxGLInterpolationElement.h"
#include "DarezoZid/elements/PyxLightingElement.h"
#include "DarezoZid/misc/PyxLineBoxIntersection.h"
#include "DarezoZid/misc/PyxUtil.h"

// Both strings are kept as pointers, not copied, so they must outlive the object, as string
// literals do. The flags start FALSE, and each is handed to postWarningOnce() with its own
// message, so one warning does not silence another.
PyxVolumeShape::Messages::Messages(const char * source, const char * nodename)
  : source(source), nodename(nodename), warnednovolumedata(FALSE),
    warnednotransferfunction(FALSE), warnedinvalidvolume(FALSE)
{
}

void
PyxVolumeShape::enableElements(void)
{
  // Enabling an element uses its class type and stack index, which exist only once the element
  // class is initialised. These three must therefore be initialised before a node class calls
  // this.
  assert(SoTransferFunctionElement::getClassTypeId() != SoType::badType());
  assert(PyxGLInterpolationElement::getClassTypeId() != SoType::badType());
  assert(PyxLightingElement::getClassTypeId() != SoType::badType());

  SO_ENABLE(SoGLRenderAction, SoTransferFunctionElement);
  SO_ENABLE(SoGLRenderAction, SoModelMatrixElement);
  SO_ENABLE(SoGLRenderAction, SoLazyElement);
  SO_ENABLE(SoGLRenderAction, PyxGLInterpolationElement);
  SO_ENABLE(SoGLRenderAction, PyxLightingElement);

  // A pick draws nothing, so the material, interpolation and lighting elements are left out here.
  SO_ENABLE(SoRayPickAction, SoTransferFunctionElement);
  SO_ENABLE(SoRayPickAction, SoModelMatrixElement);
}

SbBool
PyxVolumeShape::hasVolumeData(SoState * state, Messages & messages)
{
  const PyxVoxelBlockElement * voxelblock = PyxVoxelBlockElement::getInstance(state);
  // A node id of 0 counts as no volume, just like a missing element.
  if (voxelblock && voxelblock->getNodeId() != 0) return TRUE;
  PyxUtil::postWarningOnce(messages.warnednovolumedata, messages.source,
                           "No SoVolumeData in scene graph before %s node.",
                           messages.nodename);
  return FALSE;
}

// Call after hasVolumeData() has returned TRUE: the voxel block element is used below without a
// check for NULL.
SbBool
PyxVolumeShape::canColourVolume(SoState * state, Messages & messages)
{
  const SoTransferFunctionElement * transferfunction =
    SoTransferFunctionElement::getInstance(state);
  assert(transferfunction);
  // The table is tested first, so when table and volume are both unusable only the table is warned
  // about; the volume's warning can come once a table is there.
  if (!transferfunction->getTransferFunction()) {
    PyxUtil::postWarningOnce(messages.warnednotransferfunction, messages.source,
                             "No SoTransferFunction in scene graph before %s node -- "
                             "rendering aborted.", messages.nodename);
    return FALSE;
  }
  if (!PyxVoxelBlockElement::getInstance(state)->isValidVolume()) {
    PyxUtil::postWarningOnce(messages.warnedinvalidvolume, messages.source, "%s",
                             "No valid volume seems to be available from the previous "
                             "SoVolumeData.");
    return FALSE;
  }
  return TRUE;
}

SbBool
PyxVolumeShape::pick(SoShape * node, SoRayPickAction * action, SbVec3f & entry,
                     SbVec3f & exit)
{
  // On a miss no detail is created, so there is nothing to release.
  if (!PyxLineBoxIntersection::intersect(action, entry, exit)) return FALSE;
  SoVolumeRenderDetail * detail = new SoVolumeRenderDetail;
  detail->setDetails(entry, exit, action->getState(), node);
  // A detail that was attached belongs to its picked point and must not be deleted here. One left
  // unattached has no other owner and would leak.
  if (!detail->isAttached()) delete detail;
  // TRUE means that the ray met the box, even when no detail was attached, so a caller must not
  // take it as proof of a picked point.
  return TRUE;
}
