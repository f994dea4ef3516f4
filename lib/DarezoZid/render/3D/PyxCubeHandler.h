#ifndef ORVANE_PYXCUBEHANDLER_H
#define ORVANE_PYXCUBEHANDLER_H

/* Orvane: volume rendering for Coin. */

#include <Inventor/SbVec3f.h>
#include <Inventor/SbVec3s.h>
#include <Inventor/system/inttypes.h>
#include <DarezoZid/Basic.h>

class SbPlane;
class SoGLRenderAction;
class PyxCLUT;
class Pyx3DTexCube;

// The front of the 3D-texture renderer for the nodes that draw with it:
// direct volume rendering for SoVolumeRender, the cut of a plane for
// SoObliqueSlice. It owns one 3D texture cube, replaces it when the
// volume or the lighting its textures depend on changes, keeps the
// cube's table current, and sets and restores the GL state around the
// cube's drawing. The caller has multiplied the model matrix by the
// volume's voxel-to-object transform.
class PyxCubeHandler {
public:
  // Same numbers as SoVolumeRender::Composition and the page handler's.
  enum Composition {
    MAX_INTENSITY = 0,
    SUM_INTENSITY = 1,
    ALPHA_BLENDING = 2
  };

  // Asked before each slice with the number of slices and the slice's
  // number, counting down to 1; returns a SoVolumeRender::AbortCode.
  typedef int AbortCallback(int totalslices, int thisslice, void * userdata);

  PyxCubeHandler(void);
  ~PyxCubeHandler();

  // Direct volume rendering of numslices view-aligned slices; abortfunc
  // (may be NULL) is asked before each slice.
  void render(SoGLRenderAction * action, int alphause, unsigned int numslices,
              Composition composition, AbortCallback * abortfunc, void * abortcbdata);
  // The cut of plane (in the calling node's coordinates), alpha blended.
  void renderObliqueSlice(SoGLRenderAction * action, int alphause, const SbPlane & plane);

  void setPalette(const PyxCLUT * c);

  // The cube of the last frame, NULL before the first.
  const Pyx3DTexCube * getCube(void) const { return this->volumecube; }

private:
  PyxCubeHandler(const PyxCubeHandler &);
  PyxCubeHandler & operator=(const PyxCubeHandler &);

  void replaceCube(SoGLRenderAction * action);
  SbBool volumeChanged(SoGLRenderAction * action) const;
  void updatePalette(SoGLRenderAction * action, int alphause);
  void beginDrawing(SoGLRenderAction * action) const;
  void setupBlending(SoGLRenderAction * action, Composition composition) const;

  Pyx3DTexCube * volumecube;
  const PyxCLUT * clut;
  // The volume the cube was laid out for.
  SbVec3s dimensions;
  unsigned int bytespervoxel;
  SbVec3s pagesize;
  SbBool lighting;
  SbVec3f lightdirection;
  float lightintensity;
};

#endif /* !ORVANE_PYXCUBEHANDLER_H */
