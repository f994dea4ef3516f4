/*!
  \class SoVolumeFaceSet SoVolumeFaceSet.h DarezoZid/nodes/SoVolumeFaceSet.h
  \brief A face set coloured by the current volume.

  The node is a SoFaceSet whose surface takes, at every point, the
  colour the current SoTransferFunction gives the voxel of the current
  SoVolumeData there. It is drawn after the opaque geometry of the
  scene (as a delayed path), blended over it, through 3D textures; the
  scene's texture quality (SoComplexity) below 0.1 shows the nearest
  voxel's colour, from 0.1 on colours are interpolated. Everything but
  drawing (picking, bounding box, primitives, file format) is that of
  SoFaceSet.

  Only the parts of the faces inside the volume box are coloured by
  the volume. With \c clipGeometry TRUE the parts beyond the box are
  drawn as a plain SoFaceSet in the current material.

  \verbatim
  FILE FORMAT/DEFAULTS:
    SoVolumeFaceSet {
      vertexProperty NULL
      startIndex 0
      numVertices -1
      clipGeometry FALSE
      offset 0
    }
  \endverbatim
*/

/*!
  \var SoSFBool SoVolumeFaceSet::clipGeometry
  Also draw the parts of the geometry beyond the volume box, untextured.
  Needs a free clip plane. Default FALSE.
*/
/*!
  \var SoSFFloat SoVolumeFaceSet::offset
  Reserved; any value other than 0 is reported once and ignored.
*/

#include <DarezoZid/nodes/SoVolumeFaceSet.h>

#include <Inventor/actions/SoGLRenderAction.h>

#include <DarezoZid/elements/SoTransferFunctionElement.h>

#include "DarezoZid/elements/PyxGLInterpolationElement.h"
#include "DarezoZid/misc/PyxGlobalRenderLock.h"
#include "DarezoZid/misc/PyxUtil.h"
#include "DarezoZid/nodes/PyxFaceSetRenderP.h"

#define PRIVATE(obj) ((obj)->pimpl)

class SoVolumeFaceSetP {
public:
  SoVolumeFaceSetP(SoVolumeFaceSet * master) : renderer(new PyxFaceSetRenderP(master)), master(master) {}
  ~SoVolumeFaceSetP() { delete this->renderer; }

  PyxFaceSetRenderP * renderer;
  SoVolumeFaceSet * master;
};

SO_NODE_SOURCE(SoVolumeFaceSet);

// Doc in superclass.
void
SoVolumeFaceSet::initClass(void)
{
  SO_NODE_INIT_CLASS(SoVolumeFaceSet, SoFaceSet, "SoFaceSet");

  SO_ENABLE(SoGLRenderAction, SoTransferFunctionElement);
  SO_ENABLE(SoGLRenderAction, PyxGLInterpolationElement);
}

SoVolumeFaceSet::SoVolumeFaceSet(void)
{
  SO_NODE_CONSTRUCTOR(SoVolumeFaceSet);
  PRIVATE(this) = new SoVolumeFaceSetP(this);

  SO_NODE_ADD_FIELD(clipGeometry, (FALSE));
  SO_NODE_ADD_FIELD(offset, (0.0f));
}

SoVolumeFaceSet::~SoVolumeFaceSet()
{
  delete PRIVATE(this);
}

/*!
  Queues the set to be drawn after the opaque scene, and draws it when
  the render action renders its delayed paths.
*/
void
SoVolumeFaceSet::GLRender(SoGLRenderAction * action)
{
  PyxGlobalRenderLock lock;
  if (!this->shouldGLRender(action)) return;
  if (PyxUtil::deferToDelayedPass(action)) return;
  PRIVATE(this)->renderer->GLRender(action, this->offset.getValue(),
                                    this->clipGeometry.getValue(), this->numVertices);
}

#undef PRIVATE
