#ifndef ORVANE_PYXPAGEHANDLER_H
#define ORVANE_PYXPAGEHANDLER_H

/* Orvane: volume rendering for Coin. */

#include <memory>
#include <vector>

#include <Inventor/SbVec2s.h>
#include <Inventor/SbVec3f.h>
#include <Inventor/SbVec3s.h>
#include <Inventor/system/inttypes.h>
#include <DarezoZid/Basic.h>

#include "DarezoZid/misc/PyxRef.h"
#include "DarezoZid/render/common/PyxComposition.h"
#include "DarezoZid/render/common/PyxVolumeFrame.h"

class SoGLRenderAction;
class PyxCLUT;
class Pyx2DTexPage;

// Draws the current volume as a stack of 2D texture pages along the
// axis that faces the viewer, back to front. One stack per axis; pages
// are built on first use and kept across frames.
class PyxPageHandler : public PyxComposition {
public:
  // What the abort callback answers before each slice.
  enum AbortCode {
    CONTINUE = 0,
    ABORT = 1,
    SKIP = 2
  };

  // Called with the number of slices and the number of the slice about
  // to be drawn, counted from 1 in drawing order; returns an AbortCode.
  typedef PyxVolumeFrame::AbortCallback AbortCallback;

  PyxPageHandler(SoGLRenderAction * action);
  ~PyxPageHandler();

  // Draws numslices slices of the frame's volume with its table,
  // composition and abort callback (may be NULL).
  void render(SoGLRenderAction * action, const PyxVolumeFrame & frame, unsigned int numslices);

  int getCurrentAxis(SoGLRenderAction * action) const;
  // The axis the stack runs along for a view along viewvec in the unit
  // cube the handler draws: also what the tools ask.
  static int getCurrentAxis(const SbVec3f & viewvec);
  void getViewVector(SoGLRenderAction * action, SbVec3f & viewvec) const;

  Pyx2DTexPage * getSlice(SoGLRenderAction * action, unsigned int axis,
                          unsigned int sliceidx);
  Pyx2DTexPage * getSlice(const PyxVolumeFrame & frame, unsigned int axis,
                          unsigned int sliceidx);
  void releaseSlices(unsigned int axis);
  void releaseAllSlices(void);
  void setPalette(const PyxCLUT * newclut);
  void setPageSize(const SbVec3s & size);

private:
  PyxPageHandler(const PyxPageHandler &);
  PyxPageHandler & operator=(const PyxPageHandler &);

  void updateVolume(const PyxVolumeFrame & frame);
  void renderSlices(SoGLRenderAction * action, const PyxVolumeFrame & frame,
                    unsigned int numslices);
  SbVec2s subPageSize(unsigned int axis) const;

  SbVec3s subpagesize;
  // Per axis one page per voxel layer, made on first use; empty until
  // a page of the axis is asked for.
  std::vector<std::unique_ptr<Pyx2DTexPage>> slices[3];
  int voldatadims[3];
  uint32_t volumedataid;
  PyxRef<const PyxCLUT> clut;
};

#endif /* !ORVANE_PYXPAGEHANDLER_H */
