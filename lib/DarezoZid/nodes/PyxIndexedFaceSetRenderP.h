#ifndef ORVANE_PYXINDEXEDFACESETRENDERP_H
#define ORVANE_PYXINDEXEDFACESETRENDERP_H

/* Orvane: volume rendering for Coin. */

#include "DarezoZid/nodes/PyxIndexedSetRenderBaseP.h"

class SoVolumeIndexedFaceSet;
class SoIndexedFaceSet;

// The renderer of SoVolumeIndexedFaceSet: a indexed face set textured by the volume, with a
// plain SoIndexedFaceSet for the parts beyond the volume box.
class PyxIndexedFaceSetRenderP : public PyxIndexedSetRenderBaseP {
public:
  PyxIndexedFaceSetRenderP(SoVolumeIndexedFaceSet * master);

protected:
  virtual void getVertexData(SoState * state, const SoCoordinateElement *& coords,
                             const SbVec3f *& normals, const int32_t *& cindices,
                             const int32_t *& nindices, const int32_t *& tindices,
                             const int32_t *& mindices, int & numcindices,
                             SbBool neednormals, SbBool & normalcacheused);

private:
  SoVolumeIndexedFaceSet * master;
};

#endif /* !ORVANE_PYXINDEXEDFACESETRENDERP_H */
