#ifndef ORVANE_PYXBRICKATLAS_H
#define ORVANE_PYXBRICKATLAS_H

/* Orvane: volume rendering for Coin. */

#include <vector>

#include <Inventor/SbVec3f.h>
#include <Inventor/SbVec3s.h>
#include <Inventor/system/gl.h>
#include <Inventor/C/glue/gl.h>
#include <DarezoZid/Basic.h>

#include "DarezoZid/render/3D/PyxBrickGrid.h"

class SoGLRenderAction;
class SoState;

// The palette bricks of a grid written side by side into one 3D texture
// of the volume's size, so that a ray crosses them all in one pass and
// stops where it is opaque, with a second, small texture of cells: for
// each block of voxels the lowest and highest value its samples can
// interpolate, and whether the current table shows any of them.
//
// Framed bricks filter across their faces as one texture does, so the
// packed texture draws what the bricks draw. A brick is written once
// and again only when the grid builds it anew (an edit of its voxels,
// another table mapping); the cells' visibility is computed again when
// the table changes, the textures are not.
class PyxBrickAtlas {
public:
  // The cells' texels: visible under the table, highest value, lowest.
  enum CellChannel { CELL_VISIBLE = 0, CELL_HIGHEST = 1, CELL_LOWEST = 2 };

  PyxBrickAtlas(void);
  ~PyxBrickAtlas();

  // Writes the bricks of the frame that are not in the texture yet.
  // FALSE when they cannot share one texture here (not every brick
  // drawn, RGBA bricks, the volume larger than a texture, no memory):
  // the caller casts brick by brick then.
  SbBool pack(SoGLRenderAction * action, PyxBrickGrid * grid);
  // The cells' visibility under a table: visiblebelow[v] counts the
  // visible entries below v; without skipping every cell shows and
  // spans all values. Uploaded only when the table or the cells changed.
  void classify(const cc_glglue * glue, const std::vector<unsigned int> & visiblebelow,
                unsigned long tableserial, SbBool skipping);
  // Bind the packed texture, filtered as the interpolation element says,
  // and the cells' (nearest) to the active unit.
  void bindVolume(SoState * state);
  void bindCells(void) const;

  // Whether the texels carry a gradient beside the index.
  SbBool hasGradients(void) const { return this->format == GL_RGBA; }
  const SbVec3s & getCellSize(void) const { return this->cellsize; }
  const SbVec3s & getCellCount(void) const { return this->cellcount; }

private:
  PyxBrickAtlas(const PyxBrickAtlas &);
  PyxBrickAtlas & operator=(const PyxBrickAtlas &);

  SbBool fits(SoGLRenderAction * action, PyxBrickGrid * grid, GLenum & pixelformat) const;
  SbBool makeTextures(const cc_glglue * glue, uint32_t context, const PyxBrickGrid * grid,
                      GLenum pixelformat);
  void releaseTextures(void);
  void measureCells(SoState * state, const SbVec3s & first, const SbVec3s & size);
  static void contextDestroyed(void * closure, uint32_t contextid);

  uint32_t contextid;
  GLuint texture;
  GLuint cells;
  // The packing the texture holds now: bricks marked with another are
  // written again.
  unsigned long packing;
  SbVec3s dimensions;
  GLenum format;
  SbVec3s cellsize;
  SbVec3s cellcount;
  // For each cell, the lowest and highest voxel byte of the voxels its
  // samples interpolate (its own and one layer around them).
  std::vector<uint8_t> lowest;
  std::vector<uint8_t> highest;
  std::vector<uint8_t> celltexels;
  GLint filter;
  // Whether cells were measured since the last upload of their texels.
  SbBool cellschanged;
  unsigned long classifiedserial;
  SbBool classifiedskipping;
};

#endif /* !ORVANE_PYXBRICKATLAS_H */
