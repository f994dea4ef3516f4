/*!
  \class PyxIndexedFaceSetRenderP PyxIndexedFaceSetRenderP.h DarezoZid/nodes/PyxIndexedFaceSetRenderP.h
  \brief The renderer of SoVolumeIndexedFaceSet.
*/

#include "DarezoZid/nodes/PyxIndexedFaceSetRenderP.h"

#include <Inventor/nodes/SoIndexedFaceSet.h>

#include <DarezoZid/nodes/SoVolumeIndexedFaceSet.h>

#include "DarezoZid/render/3D/Pyx3DTexCube.h"

PyxIndexedFaceSetRenderP::PyxIndexedFaceSetRenderP(SoVolumeIndexedFaceSet * master)
  : PyxIndexedSetRenderBaseP(master, new SoIndexedFaceSet, Pyx3DTexCube::FACE_SET), master(master)
{
}

void
PyxIndexedFaceSetRenderP::getVertexData(SoState * state, const SoCoordinateElement *& coords,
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
