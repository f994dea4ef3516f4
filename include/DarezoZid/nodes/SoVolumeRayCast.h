#ifndef ORVANE_SOVOLUMERAYCAST_H
#define ORVANE_SOVOLUMERAYCAST_H

/* Orvane: volume rendering for Coin. */

#include <Inventor/nodes/SoShape.h>
#include <Inventor/nodes/SoSubNode.h>
#include <Inventor/fields/SoSFBool.h>
#include <Inventor/fields/SoSFBox3f.h>
#include <Inventor/fields/SoSFEnum.h>
#include <Inventor/fields/SoSFFloat.h>
#include <Inventor/fields/SoSFVec3f.h>
#include <Inventor/fields/SoSFVec3s.h>
#include <DarezoZid/Basic.h>

class ORVANE_API SoVolumeRayCast : public SoShape {
  typedef SoShape inherited;

  SO_NODE_HEADER(SoVolumeRayCast);

public:
  static void initClass(void);
  SoVolumeRayCast(void);

  enum Interpolation {
    NEAREST = 0,
    LINEAR = 1
  };

  // SoVolumeRender's compositions, and the minimum along the ray.
  enum Composition {
    MAX_INTENSITY = 0,
    SUM_INTENSITY = 1,
    ALPHA_BLENDING = 2,
    MIN_INTENSITY = 3
  };

  SoSFEnum interpolation;
  SoSFEnum composition;
  SoSFBool lighting;
  SoSFVec3f lightDirection;
  SoSFFloat lightIntensity;
  SoSFFloat lightAmbient;
  SoSFFloat lightSpecular;
  SoSFFloat lightShininess;
  SoSFBool lightTwoSided;
  SoSFFloat samplingRate;
  SoSFFloat opacityUnitDistance;
  SoSFFloat earlyTermination;
  SoSFBool jitter;
  // Drawing one part of a larger volume (see the class documentation).
  SoSFBool rawProjection;
  SoSFBox3f ownBox;
  SoSFVec3s wholeDimensions;

  // The 256 premultiplied RGBA entries that colour a raw projection, as
  // of the last frame that cast a projection; NULL before.
  const float * getProjectionTable(void) const;

  virtual void GLRender(SoGLRenderAction * action);
  virtual void rayPick(SoRayPickAction * action);

protected:
  virtual ~SoVolumeRayCast();

  virtual void generatePrimitives(SoAction * action);
  virtual void computeBBox(SoAction * action, SbBox3f & box, SbVec3f & center);

private:
  class SoVolumeRayCastP * pimpl;
  friend class SoVolumeRayCastP;
};

#endif /* !ORVANE_SOVOLUMERAYCAST_H */
