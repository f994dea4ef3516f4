/*!
  \class SoVolumeTriangleStripSet SoVolumeTriangleStripSet.h DarezoZid/nodes/SoVolumeTriangleStripSet.h
  \brief A triangle strip set coloured by the current volume.

  The node is a SoTriangleStripSet whose surface takes, at every point, the
  colour the current SoTransferFunction gives the voxel of the current
  SoVolumeData there. It is drawn after the opaque geometry of the
  scene (as a delayed path), blended over it, through 3D textures; the
  scene's texture quality (SoComplexity) below 0.1 shows the nearest
  voxel's colour, from 0.1 on colours are interpolated. Everything but
  drawing (picking, bounding box, primitives, file format) is that of
  SoTriangleStripSet.

  Only the parts of the strips inside the volume box are coloured by
  the volume. With \c clipGeometry TRUE the parts beyond the box are
  drawn as a plain SoTriangleStripSet in the current material.

  \verbatim
  FILE FORMAT/DEFAULTS:
    SoVolumeTriangleStripSet {
      vertexProperty NULL
      startIndex 0
      numVertices -1
      clipGeometry FALSE
      offset 0
    }
  \endverbatim
*/

/*!
  \var SoSFBool SoVolumeTriangleStripSet::clipGeometry
  Also draw the parts of the geometry beyond the volume box, untextured.
  Needs a free clip plane. Default FALSE.
*/
/*!
  \var SoSFFloat SoVolumeTriangleStripSet::offset
  Reserved; any value other than 0 is reported once and ignored.
*/

#include <DarezoZid/nodes/SoVolumeTriangleStripSet.h>

#include <Inventor/actions/SoGLRenderAction.h>

#include <DarezoZid/elements/SoTransferFunctionElement.h>

#include "DarezoZid/elements/PyxGLInterpolationElement.h"
#include "DarezoZid/misc/PyxGlobalRenderLock.h"
#include "DarezoZid/misc/PyxUtil.h"
#include "DarezoZid/nodes/PyxTriangleStripSetRenderP.h"

#define PRIVATE(obj) ((obj)->pimpl)

class SoVolumeTriangleStripSetP {
public:
  SoVolumeTriangleStripSetP(SoVolumeTriangleStripSet * master) : renderer(new PyxTriangleStripSetRenderP(master)), master(master) {}
  ~SoVolumeTriangleStripSetP() { delete this->renderer; }

  PyxTriangleStripSetRenderP * renderer;
  SoVolumeTriangleStripSet * master;
};

SO_NODE_SOURCE(SoVolumeTriangleStripSet);

// Doc in superclass.
void
SoVolumeTriangleStripSet::initClass(void)
{
  SO_NODE_INIT_CLASS(SoVolumeTriangleStripSet, SoTriangleStripSet, "SoTriangleStripSet");

  SO_ENABLE(SoGLRenderAction, SoTransferFunctionElement);
  SO_ENABLE(SoGLRenderAction, PyxGLInterpolationElement);
}

SoVolumeTriangleStripSet::SoVolumeTriangleStripSet(void)
{
  SO_NODE_CONSTRUCTOR(SoVolumeTriangleStripSet);
  PRIVATE(this) = new SoVolumeTriangleStripSetP(this);

  SO_NODE_ADD_FIELD(clipGeometry, (FALSE));
  SO_NODE_ADD_FIELD(offset, (0.0f));
}

SoVolumeTriangleStripSet::~SoVolumeTriangleStripSet()
{
  delete PRIVATE(this);
}

/*!
  Queues the set to be drawn after the opaque scene, and draws it when
  the render action renders its delayed paths.
*/
void
SoVolumeTriangleStripSet::GLRender(SoGLRenderAction * action)
{
  PyxGlobalRenderLock lock;
  if (!this->shouldGLRender(action)) return;
  if (PyxUtil::deferToDelayedPass(action)) return;
  PRIVATE(this)->renderer->GLRender(action, this->offset.getValue(),
                                    this->clipGeometry.getValue(), this->numVertices);
}

#undef PRIVATE
