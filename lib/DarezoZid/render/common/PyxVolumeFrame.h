#ifndef ORVANE_PYXVOLUMEFRAME_H
#define ORVANE_PYXVOLUMEFRAME_H

/* Orvane: volume rendering for Coin. */

#include <Inventor/C/glue/gl.h>
#include <Inventor/SbVec3f.h>
#include <Inventor/SbVec3s.h>
#include <Inventor/system/inttypes.h>
#include <DarezoZid/Basic.h>

class SoGLRenderAction;
class SoState;
class PyxCLUT;
class PyxVoxelBlockElement;

// What one draw of a volume reads from the traversal state, gathered
// once by the node and handed to the technique that draws: the volume,
// its table and whether textures hold palette indices, the lighting,
// the filter, the page size, the context, the composition and the abort
// callback. A technique that takes a frame states by that what it reads.
struct PyxVolumeFrame {
  // Asked before each slice with the slice count and the slice's
  // number; returns a SoVolumeRender::AbortCode.
  typedef int AbortCallback(int totalslices, int thisslice, void * userdata);

  const PyxVoxelBlockElement * voxelblock;
  uint32_t nodeid;
  // The current table for the alpha policy asked for; NULL without a
  // transfer function.
  const PyxCLUT * clut;
  SbBool palette;
  // Whether the context and the volume's setting take palette textures,
  // for any table of 256 entries (palette is this for clut).
  SbBool palettetextures;
  SbBool lighting;
  SbVec3f lightdirection;
  float lightintensity;
  // GL_NEAREST or GL_LINEAR.
  int32_t interpolation;
  SbVec3s pagesize;
  const cc_glglue * glue;
  uint32_t contextid;
  // A PyxComposition::Composition (SoVolumeRayCast's numbers).
  int composition;
  AbortCallback * abortfunc;
  void * abortdata;
  // The draw style is LINES: tiles are drawn as outlines.
  SbBool outlined;
  // The traversal state, for what lives there through the draw: the
  // out-of-memory record, and the caches a texture upload opens on it.
  SoState * state;

  // The frame of the action's state, with the table of alphause (a
  // PyxCLUT::AlphaUse).
  static PyxVolumeFrame gather(SoGLRenderAction * action, int alphause, int composition,
                               AbortCallback * abortfunc = NULL, void * abortdata = NULL);
  // The frame without a table (clut NULL, palette FALSE), for a drawer
  // that keeps its own table, alpha blending and no abort callback.
  static PyxVolumeFrame gatherState(SoGLRenderAction * action);
};

#endif /* !ORVANE_PYXVOLUMEFRAME_H */
