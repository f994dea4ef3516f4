/*!
  \class SoVolumeRendering SoVolumeRendering.h DarezoZid/nodes/SoVolumeRendering.h
  \brief Initialises the library and is the abstract base of its data nodes.

  An application calls SoVolumeRendering::init() once, after
  SoDB::init(), before it creates any node of the library.
  SoVolumeData and SoTransferFunction derive from this class; it has
  no fields and no per-instance state of its own.
*/

#include <DarezoZid/nodes/SoVolumeRendering.h>

#include <cassert>

#include <Inventor/errors/SoDebugError.h>

#include <DarezoZid/details/SoObliqueSliceDetail.h>
#include <DarezoZid/details/SoOrthoSliceDetail.h>
#include <DarezoZid/details/SoVolumeDetail.h>
#include <DarezoZid/details/SoVolumeRenderDetail.h>
#include <DarezoZid/details/SoVolumeSkinDetail.h>
#include <DarezoZid/elements/PyxVoxelBlockElement.h>
#include <DarezoZid/elements/SoTransferFunctionElement.h>
#include <DarezoZid/nodes/SoObliqueSlice.h>
#include <DarezoZid/nodes/SoOrthoSlice.h>
#include <DarezoZid/nodes/SoTransferFunction.h>
#include <DarezoZid/nodes/SoVolumeData.h>
#include <DarezoZid/nodes/SoVolumeFaceSet.h>
#include <DarezoZid/nodes/SoVolumeIndexedFaceSet.h>
#include <DarezoZid/nodes/SoVolumeIndexedTriangleStripSet.h>
#include <DarezoZid/nodes/SoVolumeRayCast.h>
#include <DarezoZid/nodes/SoVolumeRender.h>
#include <DarezoZid/nodes/SoVolumeSkin.h>
#include <DarezoZid/nodes/SoVolumeTriangleStripSet.h>

#include "DarezoZid/elements/PyxCompressedTexturesElement.h"
#include "DarezoZid/elements/PyxGLInterpolationElement.h"
#include "DarezoZid/elements/PyxLightingElement.h"
#include "DarezoZid/elements/PyxPageSizeElement.h"
#include "DarezoZid/elements/PyxPalettedTexturesElement.h"
#include "DarezoZid/elements/PyxStorageHintElement.h"
#include "DarezoZid/misc/PyxGlobalRenderLock.h"
#include "DarezoZid/render/common/PyxTextureObject.h"

SO_NODE_ABSTRACT_SOURCE(SoVolumeRendering);

namespace {
SbBool volumerendering_initialized = FALSE;

void
warn_alternate_rep_ignored(const char * source)
{
  SoDebugError::postWarning(source, "alternate representation export not in "
                            "place yet -- ignoring");
}

} // namespace

/*!
  Registers every class of the library with Coin's type system, in a
  fixed order: the render lock, the elements, the nodes, the details
  and the texture objects. Elements come before nodes since nodes
  enable elements while they register. Later calls return at once.
*/
void
SoVolumeRendering::init(void)
{
  if (volumerendering_initialized) return;
  volumerendering_initialized = TRUE;

  // Render lock.
  PyxGlobalRenderLock::init();

  // Elements.
  SoTransferFunctionElement::initClass();
  PyxCompressedTexturesElement::initClass();
  PyxGLInterpolationElement::initClass();
  PyxPageSizeElement::initClass();
  PyxPalettedTexturesElement::initClass();
  PyxStorageHintElement::initClass();
  PyxVoxelBlockElement::initClass();
  PyxLightingElement::initClass();

  // Nodes.
  SoVolumeRendering::initClass();
  SoVolumeData::initClass();
  SoTransferFunction::initClass();
  SoVolumeRender::initClass();
  SoVolumeRayCast::initClass();
  SoOrthoSlice::initClass();
  SoObliqueSlice::initClass();
  SoVolumeSkin::initClass();
  SoVolumeFaceSet::initClass();
  SoVolumeIndexedFaceSet::initClass();
  SoVolumeTriangleStripSet::initClass();
  SoVolumeIndexedTriangleStripSet::initClass();

  // Details.
  SoVolumeDetail::initClass();
  SoVolumeRenderDetail::initClass();
  SoVolumeSkinDetail::initClass();
  SoOrthoSliceDetail::initClass();
  SoObliqueSliceDetail::initClass();

  // Texture objects.
  PyxTextureObject::initClass();
}

// Doc in superclass.
void
SoVolumeRendering::initClass(void)
{
  SO_NODE_INIT_ABSTRACT_CLASS(SoVolumeRendering, SoNode, "Node");
}

SoVolumeRendering::SoVolumeRendering(void)
{
  SO_NODE_CONSTRUCTOR(SoVolumeRendering);
}

SoVolumeRendering::~SoVolumeRendering()
{
}

/*!
  Tells whether a hardware feature is available. The answer does not
  depend on any OpenGL context: VolumePro boards are never supported,
  and the texture features can only be decided by the renderers once a
  context is current, hence UNKNOWN.
*/
SoVolumeRendering::HW_SupportStatus
SoVolumeRendering::isSupported(HW_Feature feature)
{
  switch (feature) {
  case HW_VOLUMEPRO: return NO;
  case HW_3DTEXMAP:
  case HW_TEXCOLORMAP:
  case HW_TEXCOMPRESSION: return UNKNOWN;
  }
  assert(FALSE && "unknown feature");
  return UNKNOWN;
}

/*!
  Alternate representations are not supported; the flag is ignored.
*/
void
SoVolumeRendering::setReadAlternateRep(SbBool flag)
{
  if (flag) warn_alternate_rep_ignored("SoVolumeRendering::setReadAlternateRep");
}

/*!
  Always FALSE; see setReadAlternateRep().
*/
SbBool
SoVolumeRendering::getReadAlternateRep(void)
{
  return FALSE;
}

/*!
  Alternate representations are not supported; the flag is ignored.
*/
void
SoVolumeRendering::setWriteAlternateRep(SbBool flag)
{
  if (flag) warn_alternate_rep_ignored("SoVolumeRendering::setWriteAlternateRep");
}

/*!
  Always FALSE; see setWriteAlternateRep().
*/
SbBool
SoVolumeRendering::getWriteAlternateRep(void)
{
  return FALSE;
}

/*!
  Volume shapes always render delayed, blended over the opaque scene;
  asking for anything else only posts a warning.
*/
void
SoVolumeRendering::setDelayedRendering(SbBool flag)
{
  if (!flag) {
    SoDebugError::postWarning("SoVolumeRendering::setDelayedRendering",
                              "not yet heeded, implementation is stub -- "
                              "ignoring flag");
  }
}

/*!
  Always TRUE; see setDelayedRendering().
*/
SbBool
SoVolumeRendering::getDelayedRendering(void)
{
  return TRUE;
}
