/*!
  \class PyxFaceSetRenderP PyxFaceSetRenderP.h DarezoZid/nodes/PyxFaceSetRenderP.h
  \brief The renderer of SoVolumeFaceSet.
*/

#include "DarezoZid/nodes/PyxFaceSetRenderP.h"

#include <Inventor/nodes/SoFaceSet.h>

#include <DarezoZid/nodes/SoVolumeFaceSet.h>

#include "DarezoZid/render/3D/Pyx3DTexCube.h"

// Supplies the shared non-indexed renderer with a new SoFaceSet and the volume node's vertex data;
// delegating lets one pointer provide both the clone and its numVertices.
PyxFaceSetRenderP::PyxFaceSetRenderP(SoVolumeFaceSet * master)
  : PyxFaceSetRenderP(master, new SoFaceSet)
{
}

// The base keeps a reference to numVertices, valid only because it also holds a ref on clone until
// destruction.
PyxFaceSetRenderP::PyxFaceSetRenderP(SoVolumeFaceSet * master, SoFaceSet * clone)
  : PyxNonIndexedSetRenderBaseP(master, clone, clone->numVertices, Pyx3DTexCube::FACE_SET),
    master(master)
{
}

void
PyxFaceSetRenderP::getVertexData(SoState * state, const SoCoordinateElement *& coords,
                                 const SbVec3f *& normals, SbBool neednormals)
{
  this->master->getVertexData(state, coords, normals, neednormals);
}
