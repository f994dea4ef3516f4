/*!
  \class SoVolumeIndexedFaceSet SoVolumeIndexedFaceSet.h DarezoZid/nodes/SoVolumeIndexedFaceSet.h
  \brief An indexed face set coloured by the current volume.

  The node is a SoIndexedFaceSet whose surface takes, at every point, the
  colour the current SoTransferFunction gives the voxel of the current
  SoVolumeData there. It is drawn after the opaque geometry of the
  scene (as a delayed path), blended over it, through 3D textures; the
  scene's texture quality (SoComplexity) below 0.1 shows the nearest
  voxel's colour, from 0.1 on colours are interpolated. Everything but
  drawing (picking, bounding box, primitives, file format) is that of
  SoIndexedFaceSet.

  Only the parts of the faces inside the volume box are coloured by
  the volume. With \c clipGeometry TRUE the parts beyond the box are
  drawn as a plain SoIndexedFaceSet in the current material.

  \verbatim
  FILE FORMAT/DEFAULTS:
    SoVolumeIndexedFaceSet {
      vertexProperty NULL
      coordIndex 0
      materialIndex -1
      normalIndex -1
      textureCoordIndex -1
      clipGeometry FALSE
      offset 0
    }
  \endverbatim
*/

/*!
  \var SoSFBool SoVolumeIndexedFaceSet::clipGeometry
  Also draw the parts of the geometry beyond the volume box, untextured.
  Needs a free clip plane. Default FALSE.
*/
/*!
  \var SoSFFloat SoVolumeIndexedFaceSet::offset
  Reserved; any value other than 0 is reported once and ignored.
*/

#include <DarezoZid/nodes/SoVolumeIndexedFaceSet.h>

#include <Inventor/actions/SoGLRenderAction.h>

#include <DarezoZid/elements/SoTransferFunctionElement.h>

#include "DarezoZid/elements/PyxGLInterpolationElement.h"
#include "DarezoZid/misc/PyxGlobalRenderLock.h"
#include "DarezoZid/misc/PyxUtil.h"
#include "DarezoZid/nodes/PyxIndexedFaceSetRenderP.h"

#define PRIVATE(obj) ((obj)->pimpl)

class SoVolumeIndexedFaceSetP {
public:
  SoVolumeIndexedFaceSetP(SoVolumeIndexedFaceSet * master) : renderer(new PyxIndexedFaceSetRenderP(master)), master(master) {}
  ~SoVolumeIndexedFaceSetP() { delete this->renderer; }

  PyxIndexedFaceSetRenderP * renderer;
  SoVolumeIndexedFaceSet * master;
};

SO_NODE_SOURCE(SoVolumeIndexedFaceSet);

// Doc in superclass.
void
SoVolumeIndexedFaceSet::initClass(void)
{
  SO_NODE_INIT_CLASS(SoVolumeIndexedFaceSet, SoIndexedFaceSet, "SoIndexedFaceSet");

  SO_ENABLE(SoGLRenderAction, SoTransferFunctionElement);
  SO_ENABLE(SoGLRenderAction, PyxGLInterpolationElement);
}

SoVolumeIndexedFaceSet::SoVolumeIndexedFaceSet(void)
{
  SO_NODE_CONSTRUCTOR(SoVolumeIndexedFaceSet);
  PRIVATE(this) = new SoVolumeIndexedFaceSetP(this);

  SO_NODE_ADD_FIELD(clipGeometry, (FALSE));
  SO_NODE_ADD_FIELD(offset, (0.0f));
}

SoVolumeIndexedFaceSet::~SoVolumeIndexedFaceSet()
{
  delete PRIVATE(this);
}

/*!
  Queues the set to be drawn after the opaque scene, and draws it when
  the render action renders its delayed paths.
*/
void
SoVolumeIndexedFaceSet::GLRender(SoGLRenderAction * action)
{
  PyxGlobalRenderLock lock;
  if (!this->shouldGLRender(action)) return;
  if (PyxUtil::deferToDelayedPass(action)) return;
  PRIVATE(this)->renderer->GLRender(action, this->offset.getValue(),
                                    this->clipGeometry.getValue());
}

#undef PRIVATE
