#ifndef ORVANE_PYX3DTEXCUBE_H
#define ORVANE_PYX3DTEXCUBE_H

/* Orvane: volume rendering for Coin. */

#include <vector>

#include <Inventor/SbBox3s.h>
#include <Inventor/SbVec3f.h>
#include <Inventor/SbVec3s.h>
#include <Inventor/system/inttypes.h>
#include <DarezoZid/Basic.h>

#include "DarezoZid/render/3D/PyxBrickGrid.h"

class SbMatrix;
class SbPlane;
class SoGLRenderAction;
class SoState;
class PyxCLUT;

// The current volume drawn as slices through the bricks of a grid of
// 3D textures (PyxBrickGrid): the grid lays out, builds and keeps the
// tiles, the cube cuts and draws polygons through them.
//
// The caller has multiplied the model matrix by the volume's
// voxel-to-object transform, so that one unit of the cube's space is one
// voxel and the volume is centred at the origin, and has set the GL
// state (texturing, blending) and the table (setPalette()).
//
// Positions handed to renderObliqueSlice() and the geometry sets are in
// the calling node's own coordinates: the space in which the volume
// fills its volume box, whatever lies above the node.
class Pyx3DTexCube {
public:
  // Asked before each view-aligned slice with the number of slices and
  // the slice's number, counting down from the total to 1; returns a
  // SoVolumeRender::AbortCode.
  typedef int AbortCallback(int totalslices, int thisslice, void * userdata);

  enum SetType {
    FACE_SET = 0,
    TRIANGLE_STRIP_SET = 1
  };

  typedef PyxBrickGrid::Brick SubCubeItem;

  Pyx3DTexCube(SoGLRenderAction * action);
  ~Pyx3DTexCube();

  static SbVec3s clampSubCubeSize(const SbVec3s & pagesize);

  void setRenderCallback(AbortCallback * func, void * userdata);
  void setPalette(const PyxCLUT * newclut);
  const PyxCLUT * getPalette(void) const;

  // View-aligned slices through the volume's bounding sphere, drawn
  // back to front.
  void render(SoGLRenderAction * action, unsigned int numslices);
  // The cut of plane through the volume.
  void renderObliqueSlice(SoGLRenderAction * action, const SbPlane & plane);
  // Geometry textured by the volume (type FACE_SET or
  // TRIANGLE_STRIP_SET); numvertices bounds every read of vertexarray.
  void renderIndexedSet(SoGLRenderAction * action, const SbVec3f * vertexarray,
                        int numvertices, const int * indices, unsigned int numindices,
                        int settype);
  void renderNonIndexedSet(SoGLRenderAction * action, const SbVec3f * vertexarray,
                           int numvertices, const int * numVertices,
                           unsigned int numpolygons, int settype);

  const SbVec3s & getSubCubeSize(void) const { return this->grid.getSubCubeSize(); }
  PyxBrickGrid & getGrid(void) { return this->grid; }
  SbVec3s getGridSize(void) const;
  // The voxels along the volume's diagonal, rounded up: render() draws
  // at most PyxSliceCount::SLICES_PER_VOXEL slices per voxel of it.
  unsigned int diagonalVoxels(void) const;

  SubCubeItem * getSubCube(SoState * state, unsigned int col, unsigned int row,
                           unsigned int depth);
  const SubCubeItem * peekSubCube(unsigned int col, unsigned int row,
                                  unsigned int depth) const;
  SubCubeItem * buildSubCube(SoGLRenderAction * action, const SbVec3f & origin,
                             unsigned int col, unsigned int row, unsigned int depth);
  void releaseSubCube(unsigned int row, unsigned int col, unsigned int depth);
  void releaseAllSubCubes(void);
  unsigned int calcSubCubeIdx(unsigned int row, unsigned int col,
                              unsigned int depth) const;

private:
  Pyx3DTexCube(const Pyx3DTexCube &);
  Pyx3DTexCube & operator=(const Pyx3DTexCube &);

  void cutSlices(SoGLRenderAction * action, unsigned int numslices);
  SbBool startSet(SoGLRenderAction * action, int settype, SbMatrix & tocube);
  template <class Cut> SbBool cutGuarded(SoGLRenderAction * action, Cut cut);
  template <class Cut> void renderSet(SoGLRenderAction * action, int settype, Cut cut);
  void renderSubCubes(SoGLRenderAction * action);
  static SbMatrix nodeToCube(SoState * state);

  PyxBrickGrid grid;
  AbortCallback * abortfunc;
  void * abortfuncdata;
};

#endif /* !ORVANE_PYX3DTEXCUBE_H */
