/*!
  \class PyxTriangleStripSetRenderP PyxTriangleStripSetRenderP.h DarezoZid/nodes/PyxTriangleStripSetRenderP.h
  \brief The renderer of SoVolumeTriangleStripSet.
*/

#include "DarezoZid/nodes/PyxTriangleStripSetRenderP.h"

#include <Inventor/nodes/SoTriangleStripSet.h>

#include <DarezoZid/nodes/SoVolumeTriangleStripSet.h>

#include "DarezoZid/render/3D/Pyx3DTexCube.h"

// Makes the plain strip set first and delegates, because the base class needs both the clone and
// that clone's numVertices field while it is being constructed.
PyxTriangleStripSetRenderP::PyxTriangleStripSetRenderP(SoVolumeTriangleStripSet * master)
  : PyxTriangleStripSetRenderP(master, new SoTriangleStripSet)
{
}

// The clone is dereferenced here, so it must not be null.
PyxTriangleStripSetRenderP::PyxTriangleStripSetRenderP(SoVolumeTriangleStripSet * master, SoTriangleStripSet * clone)
  : PyxNonIndexedSetRenderBaseP(master, clone, clone->numVertices, Pyx3DTexCube::TRIANGLE_STRIP_SET),
    master(master)
{
}

// Hands the request to the node itself; coords and normals are references, so what the node
// assigns reaches the caller directly.
void
PyxTriangleStripSetRenderP::getVertexData(SoState * state, const SoCoordinateElement *& coords,
                                          const SbVec3f *& normals, SbBool neednormals)
{
  this->master->getVertexData(state, coords, normals, neednormals);
}
