/*
 * Shape node that shows the volume by its outer faces alone. Its helper SoVolumeSkinP is also a
 * friend of SoOrthoSlice, whose protected computeBBox() gives the boxes by which the faces are
 * sorted.
 */
#ifndef ORVANE_SOVOLUMESKIN_H
#define ORVANE_SOVOLUMESKIN_H

/* Orvane: volume rendering for Coin. */

#include <Inventor/nodes/SoShape.h>
#include <Inventor/nodes/SoSubNode.h>
#include <Inventor/fields/SoSFEnum.h>
#include <DarezoZid/Basic.h>

class ORVANE_API SoVolumeSkin : public SoShape {
  typedef SoShape inherited;

  SO_NODE_HEADER(SoVolumeSkin);

public:
  static void initClass(void);
  SoVolumeSkin(void);

  enum Interpolation {
    NEAREST = 0,
    LINEAR = 1
  };

  SoSFEnum interpolation;

  virtual void GLRender(SoGLRenderAction * action);
  virtual void rayPick(SoRayPickAction * action);

protected:
  virtual ~SoVolumeSkin();

  virtual void generatePrimitives(SoAction * action);
  virtual void computeBBox(SoAction * action, SbBox3f & box, SbVec3f & center);

private:
  friend class SoVolumeSkinP;
  class SoVolumeSkinP * pimpl;
};

#endif /* !ORVANE_SOVOLUMESKIN_H */
