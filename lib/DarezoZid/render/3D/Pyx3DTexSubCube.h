#ifndef ORVANE_PYX3DTEXSUBCUBE_H
#define ORVANE_PYX3DTEXSUBCUBE_H

/* Orvane: volume rendering for Coin. */

#include <vector>

#include <Inventor/SbClip.h>
#include <Inventor/SbPlane.h>
#include <Inventor/SbVec3f.h>
#include <Inventor/SbVec3s.h>
#include <DarezoZid/Basic.h>

#include "DarezoZid/misc/PyxRef.h"

class SbMatrix;
class SoGLRenderAction;
class PyxCLUT;
class PyxTextureObject;

// One tile of a volume drawn with 3D textures: an axis-aligned box of
// voxels with one 3D texture object. Polygons handed to it are clipped
// to the box and kept with their texture coordinates until render()
// draws them, the most recently added first. Positions are in voxel
// units of the cube's space (one unit per voxel, the volume centred at
// the origin).
class Pyx3DTexSubCube {
public:
  // Bit a of ownedmaxfaces tells that the tile's maximum face along axis
  // a lies on the volume's edge: a polygon lying in that face is drawn by
  // this tile. Where the face is shared with the next tile, that tile
  // draws such a polygon instead, so that it is blended once.
  enum { ALL_MAX_FACES = 7 };

  Pyx3DTexSubCube(SoGLRenderAction * action, PyxTextureObject * texobj,
                  const SbVec3f & origin, const SbVec3s & cubesize,
                  unsigned int ownedmaxfaces = ALL_MAX_FACES);
  ~Pyx3DTexSubCube();

  void setPalette(const PyxCLUT * newclut);
  SbBool isPaletted(void) const;
  const PyxTextureObject * getTextureObject(void) const { return this->texobj; }
  PyxTextureObject * getTextureObject(void) { return this->texobj; }
  const SbVec3s & getCubeSize(void) const { return this->cubesize; }

  // Draws the polygons kept since the last call, then forgets them.
  void render(SoGLRenderAction * action);
  // Forgets them undrawn and frees their room.
  void dropPolygons(void);

  // The cut of plane (in the cube's space) through the tile. Neighbouring
  // tiles cut a plane into pieces that share their edges exactly, so
  // that no pixel along a tile face is drawn twice or left out.
  void intersectSlice(const SbPlane & plane);

  // Geometry textured by the volume. Positions are transformed by matrix
  // into the cube's space; numvertices bounds every read of vertices. A
  // polygon or strip that reads beyond the array, and an index below -1
  // or at or beyond numvertices, leave nothing. A count of -1 takes the
  // rest of the array.
  void intersectFaceSet(const SbVec3f * vertices, int numvertices, const int * counts,
                        unsigned int numpolygons, const SbMatrix & matrix);
  void intersectTriangleStripSet(const SbVec3f * vertices, int numvertices,
                                 const int * counts, unsigned int numstrips,
                                 const SbMatrix & matrix);
  void intersectIndexedFaceSet(const SbVec3f * vertices, int numvertices,
                               const int * indices, unsigned int numindices,
                               const SbMatrix & matrix);
  void intersectIndexedTriangleStripSet(const SbVec3f * vertices, int numvertices,
                                        const int * indices, unsigned int numindices,
                                        const SbMatrix & matrix);

  // A frame on a plane: u and v along it, n its unit normal.
  static void planeFrame(const SbVec3f & n, SbVec3f & u, SbVec3f & v);

  // The number of polygons kept for the next render().
  unsigned int getNumPolygons(void) const { return this->volumesliceslength; }
  // Vertex and texture coordinate lists of kept polygon idx.
  const std::vector<SbVec3f> & getPolygonVertices(unsigned int idx) const;
  const std::vector<SbVec3f> & getPolygonTexCoords(unsigned int idx) const;

private:
  Pyx3DTexSubCube(const Pyx3DTexSubCube &);
  Pyx3DTexSubCube & operator=(const Pyx3DTexSubCube &);

  struct SlicePolygon {
    std::vector<SbVec3f> texcoords;
    std::vector<SbVec3f> vertices;
  };

  void buildFacePlanes(void);
  void clipPolygonAgainstCube(void);
  void keepPolygon(const SbVec3f * vertices, int count);
  SbBool liesInSharedMaxFace(const SbVec3f * vertices, int count) const;
  void addTriangle(const SbVec3f & a, const SbVec3f & b, const SbVec3f & c,
                   const SbMatrix & matrix);
  void renderSlices(SoGLRenderAction * action, SbBool wireframe);
  void activatePalette(SoGLRenderAction * action) const;
  void renderOutline(void) const;

  PyxRef<PyxTextureObject> texobj;
  PyxRef<const PyxCLUT> clut;
  SbVec3s cubesize;
  SbVec3f origin;
  unsigned int ownedmaxfaces;
  // Texture coordinates are (position - texorigin) * texscale.
  SbVec3f texorigin;
  SbVec3f texscale;
  std::vector<SlicePolygon> volumeslices;
  unsigned int volumesliceslength;
  SbPlane faceplanes[6];
  SbClip clipper;
  // The clipper's output, kept to reuse its room.
  std::vector<SbVec3f> clipped;
};

#endif /* !ORVANE_PYX3DTEXSUBCUBE_H */
