#ifndef ORVANE_PYXBRICKGRID_H
#define ORVANE_PYXBRICKGRID_H

/* Orvane: volume rendering for Coin. */

#include <vector>

#include <Inventor/SbBox3f.h>
#include <Inventor/SbBox3s.h>
#include <Inventor/SbVec3f.h>
#include <Inventor/SbVec3s.h>
#include <Inventor/system/inttypes.h>
#include <DarezoZid/Basic.h>

#include "DarezoZid/misc/PyxRef.h"

class SbMatrix;
class SoGLRenderAction;
class SoState;
class PyxCLUT;
class PyxVoxelBlockElement;
class Pyx3DTexSubCube;

// The current volume tiled into a grid of bricks of at most the
// sub-cube size, each with its own 3D texture: the layout, which bricks
// are built and still match the voxels, which are visible, and how far
// each lies from the viewer. The drawing techniques (slices, rays) work
// on the bricks the grid hands them.
//
// Positions are in the cube's space: one unit per voxel, the volume
// centred at the origin.
class PyxBrickGrid {
public:
  struct Brick {
    // The brick's texture with its table (NULL for a fully transparent
    // brick, which is skipped).
    Pyx3DTexSubCube * cube;
    SbVec3f origin;  // the brick's minimum corner in the cube's space
    uint32_t volumedataid;
    // The voxels the texture was made from: the volume's buffer, the box
    // in it, and the box's checksum.
    const uint8_t * voxels;
    SbBox3s sourcebox;
    uint64_t checksum;
    // The lowest and highest voxel byte (the high byte of 16-bit voxels)
    // of the source box: what a table must keep transparent for the
    // brick to show nothing.
    uint8_t lowbyte;
    uint8_t highbyte;
    SbBool invisible;
    // The packing of a PyxBrickAtlas that holds the brick's texels; 0
    // when none does.
    unsigned long packing;
    float sortdistance;
    float radius;
    float eyeplanedistance;
  };

  // Laid out from the voxel-block and page-size elements of the state.
  PyxBrickGrid(SoGLRenderAction * action);
  ~PyxBrickGrid();

  static SbVec3s clampSubCubeSize(const SbVec3s & pagesize);
  // The cube-space box from min to max in world space, and half its
  // diagonal.
  static SbBox3f worldBox(const SbVec3f & min, const SbVec3f & max,
                          const SbMatrix & modelmatrix);
  static float halfDiagonal(const SbBox3f & box);

  void setPalette(const PyxCLUT * newclut);
  const PyxCLUT * getPalette(void) const { return this->clut; }

  const SbVec3s & getSubCubeSize(void) const { return this->subcubesize; }
  const SbVec3s & getDimensions(void) const { return this->dimensions; }
  // The volume's minimum corner in the cube's space.
  const SbVec3f & getOrigin(void) const { return this->origin; }
  SbVec3s getGridSize(void) const;

  Brick * getSubCube(SoState * state, unsigned int col, unsigned int row, unsigned int depth);
  const Brick * peekSubCube(unsigned int col, unsigned int row, unsigned int depth) const;
  Brick * buildSubCube(SoGLRenderAction * action, const SbVec3f & origin,
                       unsigned int col, unsigned int row, unsigned int depth);
  void releaseSubCube(unsigned int row, unsigned int col, unsigned int depth);
  void releaseAllSubCubes(void);
  unsigned int calcSubCubeIdx(unsigned int row, unsigned int col, unsigned int depth) const;

  // The visible bricks of this frame, built where needed, in grid order;
  // with honourforced only the brick PYX_DEBUG_FORCE_SUBCUBE names, when
  // it names one. The list stays the grid's until the next call.
  std::vector<Brick *> & collectVisible(SoGLRenderAction * action, SbBool honourforced);
  std::vector<Brick *> & visible(void) { return this->framelist; }
  // Each visible brick's distance from the viewer (world space) and
  // bounding sphere along the viewing direction.
  void measureVisible(SoGLRenderAction * action);
  void sortVisibleFartherFirst(void);

private:
  PyxBrickGrid(const PyxBrickGrid &);
  PyxBrickGrid & operator=(const PyxBrickGrid &);

  SbVec3f tileOrigin(unsigned int col, unsigned int row, unsigned int depth) const;
  SbBox3s tileVoxelBox(unsigned int col, unsigned int row, unsigned int depth) const;
  SbBox3s sourceBox(const SbBox3s & cutbox, SbBool framed) const;
  static uint64_t voxelChecksum(const PyxVoxelBlockElement * vbelem, const SbBox3s & box);
  static void byteRange(const PyxVoxelBlockElement * vbelem, const SbBox3s & box,
                        uint8_t & low, uint8_t & high);
  Brick * getOrBuildSubCube(SoGLRenderAction * action, unsigned int col, unsigned int row,
                            unsigned int depth);
  SbBool forcedSubCube(SbVec3s & pos) const;

  std::vector<Brick *> subcubes;
  SbVec3s subcubesize;
  SbVec3s dimensions;
  SbVec3f origin;
  unsigned int nrcolumns;
  unsigned int nrrows;
  unsigned int nrdepths;
  PyxRef<const PyxCLUT> clut;
  // The visible bricks of the frame being drawn; kept to reuse its room.
  std::vector<Brick *> framelist;
};

#endif /* !ORVANE_PYXBRICKGRID_H */
