/*
 * Property node that describes how voxel values become colours, from a predefined map or from the
 * floats in colorMap. It draws nothing itself: shapes reach the node in effect through
 * SoTransferFunctionElement.
 */
#ifndef ORVANE_SOTRANSFERFUNCTION_H
#define ORVANE_SOTRANSFERFUNCTION_H

/* Orvane: volume rendering for Coin. */

#include <Inventor/fields/SoMFFloat.h>
#include <Inventor/fields/SoSFEnum.h>
#include <Inventor/fields/SoSFInt32.h>
#include <Inventor/fields/SoSFUInt32.h>
#include <Inventor/nodes/SoSubNode.h>
#include <DarezoZid/nodes/SoVolumeRendering.h>

class ORVANE_API SoTransferFunction : public SoVolumeRendering {
  typedef SoVolumeRendering inherited;

  SO_NODE_HEADER(SoTransferFunction);

public:
  static void initClass(void);
  SoTransferFunction(void);

  enum PredefColorMap {
    NONE = 0,
    GREY = 1,
    /* Same value as GREY, so both spellings select one map, and a switch cannot have a case for
       each. */
    GRAY = GREY,
    TEMPERATURE = 2,
    PHYSICS = 3,
    STANDARD = 4,
    GLOW = 5,
    BLUE_RED = 6,
    SEISMIC = 7
  };

  /* colorMap is a flat list of floats, so this type has to tell how they group: 1024 floats are
     256 entries with RGBA. */
  enum ColorMapType {
    ALPHA = 0,
    LUM_ALPHA = 1,
    RGBA = 2
  };

  SoSFInt32 shift;
  SoSFInt32 offset;
  SoSFEnum predefColorMap;
  SoSFEnum colorMapType;
  SoMFFloat colorMap;
  SoSFUInt32 remapLow;
  SoSFUInt32 remapHigh;

  void reMap(int low, int high);
  SbBool hasTransparency(void) const;

protected:
  virtual void doAction(SoAction * action);
  virtual void GLRender(SoGLRenderAction * action);
  virtual void callback(SoCallbackAction * action);
  virtual void pick(SoPickAction * action);

  virtual ~SoTransferFunction();

private:
  class SoTransferFunctionP * pimpl;
};

#endif /* !ORVANE_SOTRANSFERFUNCTION_H */
