/*!
  \class PyxIndexedSetRenderBaseP PyxIndexedSetRenderBaseP.h DarezoZid/nodes/PyxIndexedSetRenderBaseP.h
  \brief Draws indexed face sets and triangle strip sets coloured by the volume.

  Index -1 ends a face or strip. A face or strip with an index below -1
  or beyond the last vertex is left out; the others are drawn.
*/

#include "DarezoZid/nodes/PyxIndexedSetRenderBaseP.h"

#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/elements/SoCoordinateElement.h>
#include <Inventor/misc/SoState.h>
#include <Inventor/nodes/SoIndexedShape.h>
#include <Inventor/system/gl.h>

#include "DarezoZid/render/3D/Pyx3DTexCube.h"

namespace {

PyxVolumeSetDrawer::Messages messages("PyxIndexedSetRenderBaseP::GLRender",
                                      "SoVolumeIndexedFaceSet and "
                                      "SoVolumeIndexedTriangleStripSet");

} // namespace

PyxIndexedSetRenderBaseP::PyxIndexedSetRenderBaseP(SoIndexedShape * master,
                                                   SoIndexedShape * clone, int settype)
  : drawer(master), syncednodeid(0), clone(clone), settype(settype), master(master)
{
  this->clone->ref();
}

PyxIndexedSetRenderBaseP::~PyxIndexedSetRenderBaseP()
{
  this->clone->unref();
}

void
PyxIndexedSetRenderBaseP::GLRender(SoGLRenderAction * action, float offset,
                                   SbBool clipgeometry)
{
  if (!this->drawer.begin(action, offset, messages)) return;

  const SoCoordinateElement * coords = NULL;
  const SbVec3f * normals = NULL;
  const int32_t * cindices = NULL, * nindices = NULL, * tindices = NULL, * mindices = NULL;
  int numcindices = 0;
  SbBool normalcacheused = FALSE;
  this->getVertexData(action->getState(), coords, normals, cindices, nindices, tindices,
                      mindices, numcindices, FALSE, normalcacheused);
  int count = 0;
  const SbVec3f * vertices =
    this->drawer.vertexArray(this->master->vertexProperty.getValue(), coords, count);
  if (!normals) glDisable(GL_LIGHTING);
  if (vertices && cindices && numcindices > 0) {
    this->drawer.getCube()->renderIndexedSet(action, vertices, count, cindices,
                                             (unsigned int)numcindices, this->settype);
  }
  this->drawer.end(action);

  if (clipgeometry && this->drawer.hasFreeClipPlane(action, messages)) {
    this->syncClone();
    this->drawer.renderOutsideParts(action, this->clone);
  }
}

void
PyxIndexedSetRenderBaseP::syncClone(void)
{
  if (this->master->getNodeId() == this->syncednodeid) return;
  this->clone->vertexProperty = this->master->vertexProperty.getValue();
  this->clone->coordIndex = this->master->coordIndex;
  this->clone->materialIndex = this->master->materialIndex;
  this->clone->normalIndex = this->master->normalIndex;
  this->clone->textureCoordIndex = this->master->textureCoordIndex;
  this->syncednodeid = this->master->getNodeId();
}
