/*
 * Shape node that renders the whole volume as a stack of slices. The fields choose filtering, how
 * slices are combined, lighting and the slice count, and an optional callback can steer the
 * drawing slice by slice.
 */
#ifndef ORVANE_SOVOLUMERENDER_H
#define ORVANE_SOVOLUMERENDER_H

/* Orvane: volume rendering for Coin. */

#include <Inventor/nodes/SoShape.h>
#include <Inventor/nodes/SoSubNode.h>
#include <Inventor/fields/SoSFBool.h>
#include <Inventor/fields/SoSFEnum.h>
#include <Inventor/fields/SoSFFloat.h>
#include <Inventor/fields/SoSFInt32.h>
#include <Inventor/fields/SoSFVec3f.h>
#include <DarezoZid/Basic.h>

class ORVANE_API SoVolumeRender : public SoShape {
  typedef SoShape inherited;

  SO_NODE_HEADER(SoVolumeRender);

public:
  static void initClass(void);
  SoVolumeRender(void);

  enum Interpolation {
    NEAREST = 0,
    LINEAR = 1
  };

  enum Composition {
    MAX_INTENSITY = 0,
    SUM_INTENSITY = 1,
    ALPHA_BLENDING = 2
  };

  enum NumSlicesControl {
    ALL = 0,
    MANUAL = 1,
    AUTOMATIC = 2
  };

  // The callback's answer for the slice about to be drawn: SKIP concerns that one slice, while
  // ABORT ends the rendering.
  enum AbortCode {
    CONTINUE = 0,
    ABORT = 1,
    SKIP = 2
  };

  // Asked before each slice with the number of slices and the number of
  // the slice about to be drawn.
  typedef AbortCode SoVolumeRenderAbortCB(int totalslices, int thisslice,
                                          void * userdata);

  // SoVolumeRenderAbortCB names a function type, not a pointer, hence the * here.
  void setAbortCallback(SoVolumeRenderAbortCB * func, void * userdata = NULL);

  SoSFEnum interpolation;
  SoSFEnum composition;
  SoSFBool lighting;
  SoSFVec3f lightDirection;
  SoSFFloat lightIntensity;
  SoSFEnum numSlicesControl;
  // Read together with numSlicesControl, which decides how far this number counts.
  SoSFInt32 numSlices;
  SoSFBool viewAlignedSlices;

  virtual void GLRender(SoGLRenderAction * action);
  virtual void rayPick(SoRayPickAction * action);

protected:
  virtual ~SoVolumeRender();

  // Pure virtual in SoShape, as is computeBBox(), so the node could not be instantiated without
  // both.
  virtual void generatePrimitives(SoAction * action);
  virtual void computeBBox(SoAction * action, SbBox3f & box, SbVec3f & center);

private:
  class SoVolumeRenderP * pimpl;
  friend class SoVolumeRenderP;
};

#endif /* !ORVANE_SOVOLUMERENDER_H */
