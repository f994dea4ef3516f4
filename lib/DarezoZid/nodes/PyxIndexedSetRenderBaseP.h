#ifndef ORVANE_PYXINDEXEDSETRENDERBASEP_H
#define ORVANE_PYXINDEXEDSETRENDERBASEP_H

/* Orvane: volume rendering for Coin. */

#include <Inventor/SbBasic.h>
#include <Inventor/SbVec3f.h>
#include <Inventor/system/inttypes.h>
#include <DarezoZid/Basic.h>

#include "DarezoZid/nodes/PyxVolumeSetDrawer.h"

class SoCoordinateElement;
class SoGLRenderAction;
class SoIndexedShape;
class SoState;

// Draws an indexed face set or an indexed triangle strip set textured by
// the current volume, for SoVolumeIndexedFaceSet and
// SoVolumeIndexedTriangleStripSet. With clipGeometry the parts beyond
// the volume box are drawn too, by a plain set of the parent class (the
// clone) that copies the master's geometry.
class PyxIndexedSetRenderBaseP {
public:
  virtual ~PyxIndexedSetRenderBaseP();

  // Called in the render action's delayed pass, under the render lock.
  void GLRender(SoGLRenderAction * action, float offset, SbBool clipgeometry);

protected:
  // clone is a new node of the parent class, referenced here; settype
  // is a Pyx3DTexCube::SetType.
  PyxIndexedSetRenderBaseP(SoIndexedShape * master, SoIndexedShape * clone, int settype);

  // The master's own vertex data (SoIndexedShape::getVertexData).
  virtual void getVertexData(SoState * state, const SoCoordinateElement *& coords,
                             const SbVec3f *& normals, const int32_t *& cindices,
                             const int32_t *& nindices, const int32_t *& tindices,
                             const int32_t *& mindices, int & numcindices,
                             SbBool neednormals, SbBool & normalcacheused) = 0;

private:
  void draw(SoGLRenderAction * action, float offset, SbBool clipgeometry);
  PyxIndexedSetRenderBaseP(const PyxIndexedSetRenderBaseP &);
  PyxIndexedSetRenderBaseP & operator=(const PyxIndexedSetRenderBaseP &);

  void syncClone(int numavailable);

  PyxVolumeSetDrawer drawer;
  // The master's node id at the last copy into the clone; 0 before one.
  uint64_t syncednodeid;
  // The number of vertices the clone's indices were checked against.
  int syncedavailable;
  SoIndexedShape * clone;
  int settype;
  SoIndexedShape * master;
};

#endif /* !ORVANE_PYXINDEXEDSETRENDERBASEP_H */
