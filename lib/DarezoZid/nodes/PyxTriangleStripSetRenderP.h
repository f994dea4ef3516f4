#ifndef ORVANE_PYXTRIANGLESTRIPSETRENDERP_H
#define ORVANE_PYXTRIANGLESTRIPSETRENDERP_H

/* Orvane: volume rendering for Coin. */

#include "DarezoZid/nodes/PyxNonIndexedSetRenderBaseP.h"

class SoVolumeTriangleStripSet;
class SoTriangleStripSet;

// The renderer of SoVolumeTriangleStripSet: a triangle strip set textured by the volume, with a
// plain SoTriangleStripSet for the parts beyond the volume box.
class PyxTriangleStripSetRenderP : public PyxNonIndexedSetRenderBaseP {
public:
  PyxTriangleStripSetRenderP(SoVolumeTriangleStripSet * master);

protected:
  virtual void getVertexData(SoState * state, const SoCoordinateElement *& coords,
                             const SbVec3f *& normals, SbBool neednormals);

private:
  PyxTriangleStripSetRenderP(SoVolumeTriangleStripSet * master, SoTriangleStripSet * clone);
  SoVolumeTriangleStripSet * master;
};

#endif /* !ORVANE_PYXTRIANGLESTRIPSETRENDERP_H */
