#ifndef ORVANE_PYXNONINDEXEDSETRENDERBASEP_H
#define ORVANE_PYXNONINDEXEDSETRENDERBASEP_H

/* Orvane: volume rendering for Coin. */

#include <Inventor/SbBasic.h>
#include <Inventor/SbVec3f.h>
#include <Inventor/system/inttypes.h>
#include <DarezoZid/Basic.h>

#include "DarezoZid/nodes/PyxVolumeSetDrawer.h"

class SoCoordinateElement;
class SoGLRenderAction;
class SoMFInt32;
class SoNonIndexedShape;
class SoState;

// Draws a face set or a triangle strip set (vertex counts per face or
// strip) textured by the current volume, for SoVolumeFaceSet and
// SoVolumeTriangleStripSet. With clipGeometry the parts beyond the
// volume box are drawn too, by a plain set of the parent class (the
// clone) that copies the master's geometry.
class PyxNonIndexedSetRenderBaseP {
public:
  virtual ~PyxNonIndexedSetRenderBaseP();

  // Called in the render action's delayed pass, under the render lock.
  void GLRender(SoGLRenderAction * action, float offset, SbBool clipgeometry,
                const SoMFInt32 & numvertices);

protected:
  // clone (a new node of the parent class, referenced here) and its
  // numVertices field; settype is a Pyx3DTexCube::SetType.
  PyxNonIndexedSetRenderBaseP(SoNonIndexedShape * master, SoNonIndexedShape * clone,
                              SoMFInt32 & clonenumvertices, int settype);

  // The master's own vertex data (SoVertexShape::getVertexData).
  virtual void getVertexData(SoState * state, const SoCoordinateElement *& coords,
                             const SbVec3f *& normals, SbBool neednormals) = 0;

private:
  void draw(SoGLRenderAction * action, float offset, SbBool clipgeometry,
            const SoMFInt32 & numvertices);
  PyxNonIndexedSetRenderBaseP(const PyxNonIndexedSetRenderBaseP &);
  PyxNonIndexedSetRenderBaseP & operator=(const PyxNonIndexedSetRenderBaseP &);

  const SbVec3f * vertexArray(SoState * state, int & count);
  void syncClone(const SoMFInt32 & numvertices, int numavailable);

  PyxVolumeSetDrawer drawer;
  // The master's node id at the last copy into the clone; 0 before one.
  uint64_t syncednodeid;
  // The number of vertices the clone's counts were fitted to.
  int syncedavailable;
  SoNonIndexedShape * clone;
  SoMFInt32 & clonenumvertices;
  int settype;
  SoNonIndexedShape * master;
};

#endif /* !ORVANE_PYXNONINDEXEDSETRENDERBASEP_H */
