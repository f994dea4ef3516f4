/*!
  \class PyxIndexedSetRenderBaseP PyxIndexedSetRenderBaseP.h DarezoZid/nodes/PyxIndexedSetRenderBaseP.h
  \brief Draws indexed face sets and triangle strip sets coloured by the volume.

  Index -1 ends a face or strip. A face or strip with an index below -1
  or beyond the last vertex is left out; the others are drawn.
*/

#include "DarezoZid/misc/PyxOutOfMemory.h"
#include "DarezoZid/nodes/PyxIndexedSetRenderBaseP.h"

#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/elements/SoCoordinateElement.h>
#include <Inventor/fields/SoMFInt32.h>
#include <Inventor/misc/SoState.h>
#include <Inventor/nodes/SoIndexedShape.h>
#include <Inventor/system/gl.h>

#include "DarezoZid/render/3D/Pyx3DTexCube.h"

namespace {

PyxVolumeSetDrawer::Messages messages("PyxIndexedSetRenderBaseP::GLRender",
                                      "SoVolumeIndexedFaceSet and "
                                      "SoVolumeIndexedTriangleStripSet");

// Copies the runs of indices between -1 marks that lie in 0 ..
// numavailable - 1, each with its end mark.
void
copyValidParts(const SoMFInt32 & from, int numavailable, SoMFInt32 & to)
{
  to.setNum(0);
  int kept = 0, start = 0;
  const int num = from.getNum();
  for (int i = 0; i <= num; i++) {
    if (i < num && from[i] != -1) continue;
    SbBool valid = TRUE;
    for (int j = start; j < i; j++) valid = valid && from[j] >= 0 && from[j] < numavailable;
    if (valid && i > start) {
      for (int j = start; j < i; j++) to.set1Value(kept++, from[j]);
      if (i < num) to.set1Value(kept++, -1);
    }
    start = i + 1;
  }
}

} // namespace

PyxIndexedSetRenderBaseP::PyxIndexedSetRenderBaseP(SoIndexedShape * master,
                                                   SoIndexedShape * clone, int settype)
  : drawer(master), syncednodeid(0), syncedavailable(0), clone(clone), settype(settype), master(master)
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
  PyxOutOfMemory::guardDrawing(action->getState(), messages.source,
                               [&]() { this->draw(action, offset, clipgeometry); });
}

void
PyxIndexedSetRenderBaseP::draw(SoGLRenderAction * action, float offset, SbBool clipgeometry)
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
    this->syncClone(vertices ? count : 0);
    this->drawer.renderOutsideParts(action, this->clone);
  }
}

// The clone gets the faces or strips whose indices all lie within the
// numavailable vertices, as the textured part draws them.
void
PyxIndexedSetRenderBaseP::syncClone(int numavailable)
{
  if (this->master->getNodeId() == this->syncednodeid &&
      numavailable == this->syncedavailable) {
    return;
  }
  this->clone->vertexProperty = this->master->vertexProperty.getValue();
  copyValidParts(this->master->coordIndex, numavailable, this->clone->coordIndex);
  this->clone->materialIndex = this->master->materialIndex;
  this->clone->normalIndex = this->master->normalIndex;
  this->clone->textureCoordIndex = this->master->textureCoordIndex;
  this->syncednodeid = this->master->getNodeId();
  this->syncedavailable = numavailable;
}
