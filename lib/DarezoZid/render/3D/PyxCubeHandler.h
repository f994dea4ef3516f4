#ifndef ORVANE_PYXCUBEHANDLER_H
#define ORVANE_PYXCUBEHANDLER_H

/* Orvane: volume rendering for Coin. */

#include <DarezoZid/Basic.h>

#include "DarezoZid/render/3D/PyxBrickGridKey.h"
#include "DarezoZid/render/common/PyxComposition.h"
#include "DarezoZid/render/common/PyxVolumeFrame.h"

class SbPlane;
class SoGLRenderAction;
class PyxCLUT;
class Pyx3DTexCube;

// The one keeper of a 3D texture cube, for every node that draws with
// one: direct volume rendering for SoVolumeRender, the cut of a plane
// for SoObliqueSlice, the volume-textured geometry sets. It replaces
// the cube when the volume's grid or the lighting its textures depend
// on changes, keeps the cube's table current, and sets and restores the
// GL state around the cube's drawing. The caller has multiplied the
// model matrix by the volume's voxel-to-object transform.
class PyxCubeHandler : public PyxComposition {
public:
  // Asked before each slice with the number of slices and the slice's
  // number, counting down to 1; returns a SoVolumeRender::AbortCode.
  typedef PyxVolumeFrame::AbortCallback AbortCallback;

  PyxCubeHandler(void);
  ~PyxCubeHandler();

  // Direct volume rendering of numslices view-aligned slices with the
  // frame's composition; the frame's abort callback (may be NULL) is
  // asked before each slice.
  void render(SoGLRenderAction * action, const PyxVolumeFrame & frame, unsigned int numslices);
  // The cut of plane (in the calling node's coordinates), alpha blended.
  void renderObliqueSlice(SoGLRenderAction * action, const PyxVolumeFrame & frame,
                          const SbPlane & plane);

  // The cube for the frame's volume, lighting and table, replaced or
  // handed the table where they changed; NULL when the frame has no
  // table. For the callers that set the GL state and cut the cube
  // themselves (the geometry sets).
  Pyx3DTexCube * keepCube(SoGLRenderAction * action, const PyxVolumeFrame & frame);

  void setPalette(const PyxCLUT * c);

  // The cube of the last frame, NULL before the first.
  const Pyx3DTexCube * getCube(void) const { return this->volumecube; }

private:
  PyxCubeHandler(const PyxCubeHandler &);
  PyxCubeHandler & operator=(const PyxCubeHandler &);

  void replaceCube(SoGLRenderAction * action, const PyxVolumeFrame & frame);
  void beginDrawing(SoGLRenderAction * action) const;

  Pyx3DTexCube * volumecube;
  const PyxCLUT * clut;
  // The volume and lighting the cube was built for.
  PyxBrickGridKey built;
};

#endif /* !ORVANE_PYXCUBEHANDLER_H */
