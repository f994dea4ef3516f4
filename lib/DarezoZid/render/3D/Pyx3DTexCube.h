#ifndef ORVANE_PYX3DTEXCUBE_H
#define ORVANE_PYX3DTEXCUBE_H

/* Orvane: volume rendering for Coin. */

#include <vector>

#include <Inventor/SbBox3s.h>
#include <Inventor/SbVec3f.h>
#include <Inventor/SbVec3s.h>
#include <Inventor/system/inttypes.h>
#include <DarezoZid/Basic.h>

#include "DarezoZid/misc/PyxRef.h"

class SbMatrix;
class SbPlane;
class SoGLRenderAction;
class SoState;
class PyxCLUT;
class PyxVoxelBlockElement;
class Pyx3DTexSubCube;

// The current volume drawn with 3D textures, tiled into a grid of
// sub-cubes of at most the sub-cube size, each with its own texture.
// Tiles are built on first need; fully transparent ones get no texture
// and are skipped from then on.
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

  struct SubCubeItem {
    Pyx3DTexSubCube * cube;
    SbVec3f origin;  // the tile's minimum corner in the cube's space
    uint32_t volumedataid;
    // The voxels the texture was made from: the volume's buffer, the box
    // in it, and the box's checksum.
    const uint8_t * voxels;
    SbBox3s sourcebox;
    uint64_t checksum;
    SbBool invisible;
    float sortdistance;
    float radius;
    float eyeplanedistance;
  };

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

  const SbVec3s & getSubCubeSize(void) const { return this->subcubesize; }
  SbVec3s getGridSize(void) const;
  // The largest slice count render() draws.
  unsigned int mostUsefulSlices(void) const;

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

  SbVec3f tileOrigin(unsigned int col, unsigned int row, unsigned int depth) const;
  SbBox3s tileVoxelBox(unsigned int col, unsigned int row, unsigned int depth) const;
  SbBox3s sourceBox(const SbBox3s & cutbox, SbBool framed) const;
  static uint64_t voxelChecksum(const PyxVoxelBlockElement * vbelem, const SbBox3s & box);
  SubCubeItem * getOrBuildSubCube(SoGLRenderAction * action, unsigned int col,
                                  unsigned int row, unsigned int depth);
  SbBool forcedSubCube(SbVec3s & pos) const;
  void collectTiles(SoGLRenderAction * action, SbBool honourforced);
  void measureTiles(SoGLRenderAction * action);
  void cutSlices(SoGLRenderAction * action, unsigned int numslices);
  SbBool startSet(SoGLRenderAction * action, int settype, SbMatrix & tocube);
  template <class Cut> SbBool cutGuarded(SoGLRenderAction * action, Cut cut);
  void renderSubCubes(SoGLRenderAction * action);
  static SbMatrix nodeToCube(SoState * state);

  std::vector<SubCubeItem *> subcubes;
  SbVec3s subcubesize;
  SbVec3s dimensions;
  SbVec3f origin;
  unsigned int nrcolumns;
  unsigned int nrrows;
  unsigned int nrdepths;
  AbortCallback * abortfunc;
  void * abortfuncdata;
  PyxRef<const PyxCLUT> clut;
  // The visible tiles of the frame being drawn; kept to reuse its room.
  std::vector<SubCubeItem *> framelist;
};

#endif /* !ORVANE_PYX3DTEXCUBE_H */
