#ifndef ORVANE_PYXINDEXEDTRIANGLESTRIPSETRENDERP_H
#define ORVANE_PYXINDEXEDTRIANGLESTRIPSETRENDERP_H

/* Orvane: volume rendering for Coin. */

#include "DarezoZid/nodes/PyxIndexedSetRenderBaseP.h"

class SoVolumeIndexedTriangleStripSet;
class SoIndexedTriangleStripSet;

// The renderer of SoVolumeIndexedTriangleStripSet: a indexed triangle strip set textured by the volume, with a
// plain SoIndexedTriangleStripSet for the parts beyond the volume box.
class PyxIndexedTriangleStripSetRenderP : public PyxIndexedSetRenderBaseP {
public:
  PyxIndexedTriangleStripSetRenderP(SoVolumeIndexedTriangleStripSet * master);

protected:
  virtual void getVertexData(SoState * state, const SoCoordinateElement *& coords,
                             const SbVec3f *& normals, const int32_t *& cindices,
                             const int32_t *& nindices, const int32_t *& tindices,
                             const int32_t *& mindices, int & numcindices,
                             SbBool neednormals, SbBool & normalcacheused);

private:
  SoVolumeIndexedTriangleStripSet * master;
};

#endif /* !ORVANE_PYXINDEXEDTRIANGLESTRIPSETRENDERP_H */
