#ifndef ORVANE_PYXFACESETRENDERP_H
#define ORVANE_PYXFACESETRENDERP_H

/* Orvane: volume rendering for Coin. */

#include "DarezoZid/nodes/PyxNonIndexedSetRenderBaseP.h"

class SoVolumeFaceSet;
class SoFaceSet;

// The renderer of SoVolumeFaceSet: a face set textured by the volume, with a
// plain SoFaceSet for the parts beyond the volume box.
class PyxFaceSetRenderP : public PyxNonIndexedSetRenderBaseP {
public:
  PyxFaceSetRenderP(SoVolumeFaceSet * master);

protected:
  virtual void getVertexData(SoState * state, const SoCoordinateElement *& coords,
                             const SbVec3f *& normals, SbBool neednormals);

private:
  PyxFaceSetRenderP(SoVolumeFaceSet * master, SoFaceSet * clone);
  SoVolumeFaceSet * master;
};

#endif /* !ORVANE_PYXFACESETRENDERP_H */
