/*!
  \class PyxNonIndexedSetRenderBaseP PyxNonIndexedSetRenderBaseP.h DarezoZid/nodes/PyxNonIndexedSetRenderBaseP.h
  \brief Draws face sets and triangle strip sets coloured by the volume.

  The faces or strips take their vertices one after the other from
  \c startIndex on; a count of -1 takes the rest. A count that runs past
  the last vertex ends the set there: what comes before is drawn.
*/

#include "DarezoZid/misc/PyxOutOfMemory.h"
#include "DarezoZid/nodes/PyxNonIndexedSetRenderBaseP.h"

#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/elements/SoCoordinateElement.h>
#include <Inventor/fields/SoMFInt32.h>
#include <Inventor/misc/SoState.h>
#include <Inventor/nodes/SoNonIndexedShape.h>
#include <Inventor/system/gl.h>

#include "DarezoZid/render/3D/Pyx3DTexCube.h"

namespace {

PyxVolumeSetDrawer::Messages messages("PyxNonIndexedSetRenderBaseP::GLRender",
                                      "SoVolumeFaceSet and SoVolumeTriangleStripSet");

} // namespace

PyxNonIndexedSetRenderBaseP::PyxNonIndexedSetRenderBaseP(SoNonIndexedShape * master,
                                                         SoNonIndexedShape * clone,
                                                         SoMFInt32 & clonenumvertices,
                                                         int settype)
  : drawer(master), syncednodeid(0), syncedavailable(0), clone(clone), clonenumvertices(clonenumvertices),
    settype(settype), master(master)
{
  this->clone->ref();
}

PyxNonIndexedSetRenderBaseP::~PyxNonIndexedSetRenderBaseP()
{
  this->clone->unref();
}

void
PyxNonIndexedSetRenderBaseP::GLRender(SoGLRenderAction * action, float offset,
                                      SbBool clipgeometry, const SoMFInt32 & numvertices)
{
  PyxOutOfMemory::guardDrawing(action->getState(), messages.source, [&]() {
    this->draw(action, offset, clipgeometry, numvertices);
  });
}

void
PyxNonIndexedSetRenderBaseP::draw(SoGLRenderAction * action, float offset,
                                  SbBool clipgeometry, const SoMFInt32 & numvertices)
{
  if (!this->drawer.begin(action, offset, messages)) return;

  int count = 0;
  const SbVec3f * vertices = this->vertexArray(action->getState(), count);
  glDisable(GL_LIGHTING);
  if (vertices && numvertices.getNum() > 0) {
    this->drawer.getCube()->renderNonIndexedSet(action, vertices, count,
                                                numvertices.getValues(0),
                                                (unsigned int)numvertices.getNum(),
                                                this->settype);
  }
  this->drawer.end(action);

  if (clipgeometry && this->drawer.hasFreeClipPlane(action, messages)) {
    this->syncClone(numvertices, vertices ? count : 0);
    this->drawer.renderOutsideParts(action, this->clone);
  }
}

// The vertices from startIndex on; NULL when startIndex lies outside.
const SbVec3f *
PyxNonIndexedSetRenderBaseP::vertexArray(SoState * state, int & count)
{
  const SoCoordinateElement * coords = NULL;
  const SbVec3f * normals = NULL;
  this->getVertexData(state, coords, normals, FALSE);
  const SbVec3f * vertices =
    this->drawer.vertexArray(this->master->vertexProperty.getValue(), coords, count);
  const int start = this->master->startIndex.getValue();
  if (!vertices || start < 0 || start >= count) return NULL;
  count -= start;
  return vertices + start;
}

// The clone gets the counts that fit the numavailable vertices from
// startIndex on, with -1 spelt out, as the textured part reads them.
void
PyxNonIndexedSetRenderBaseP::syncClone(const SoMFInt32 & numvertices, int numavailable)
{
  if (this->master->getNodeId() == this->syncednodeid &&
      numavailable == this->syncedavailable) {
    return;
  }
  this->clone->vertexProperty = this->master->vertexProperty.getValue();
  this->clone->startIndex = this->master->startIndex.getValue();
  int remaining = numavailable;
  int kept = 0;
  this->clonenumvertices.setNum(0);
  for (int i = 0; i < numvertices.getNum(); i++) {
    const int count = (numvertices[i] == -1) ? remaining : numvertices[i];
    if (count < 0 || count > remaining) break;
    this->clonenumvertices.set1Value(kept++, count);
    remaining -= count;
  }
  this->syncednodeid = this->master->getNodeId();
  this->syncedavailable = numavailable;
}
