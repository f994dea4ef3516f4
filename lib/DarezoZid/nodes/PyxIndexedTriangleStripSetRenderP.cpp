/*!
  \class PyxIndexedTriangleStripSetRenderP PyxIndexedTriangleStripSetRenderP.h DarezoZid/nodes/PyxIndexedTriangleStripSetRenderP.h
  \brief The renderer of SoVolumeIndexedTriangleStripSet.
*/

#include "DarezoZid/nodes/PyxIndexedTriangleStripSetRenderP.h"

#include <Inventor/nodes/SoIndexedTriangleStripSet.h>

#include <DarezoZid/nodes/SoVolumeIndexedTriangleStripSet.h>

#include "DarezoZid/render/3D/Pyx3DTexCube.h"

PyxIndexedTriangleStripSetRenderP::PyxIndexedTriangleStripSetRenderP(SoVolumeIndexedTriangleStripSet * master)
  : PyxIndexedSetRenderBaseP(master, new SoIndexedTriangleStripSet, Pyx3DTexCube::TRIANGLE_STRIP_SET), master(master)
{
}

void
PyxIndexedTriangleStripSetRenderP::getVertexData(SoState * state, const SoCoordinateElement *& coords,
                                                 const SbVec3f *& normals, const int32_t *& cindices,
                                                 const int32_t *& nindices, const int32_t *& tindices,
                                                 const int32_t *& mindices, int & numcindices,
                                                 SbBool neednormals, SbBool & normalcacheused)
{
  this->master->getVertexData(state, coords, normals, cindices, nindices, tindices,
                              mindices, numcindices, neednormals, normalcacheused);
  // Normals are read from the cache only while it is locked; the
  // renderer does not use them after this call.
  if (normalcacheused) this->master->readUnlockNormalCache();
}
