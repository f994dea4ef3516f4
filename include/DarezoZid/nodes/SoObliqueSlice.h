/*
 * Shape node that shows the volume on a freely placed plane. The fields choose the plane, the
 * filtering and the use of alpha; Coin then calls the override that fits the action: drawing,
 * picking, primitive generation, bounding box, reading or writing.
 */
#ifndef ORVANE_SOOBLIQUESLICE_H
#define ORVANE_SOOBLIQUESLICE_H

/* Orvane: volume rendering for Coin. */

#include <Inventor/nodes/SoShape.h>
#include <Inventor/nodes/SoSubNode.h>
#include <Inventor/fields/SoSFEnum.h>
#include <Inventor/fields/SoSFNode.h>
#include <Inventor/fields/SoSFPlane.h>
#include <DarezoZid/Basic.h>

class ORVANE_API SoObliqueSlice : public SoShape {
  typedef SoShape inherited;

  SO_NODE_HEADER(SoObliqueSlice);

public:
  static void initClass(void);
  SoObliqueSlice(void);

  enum Interpolation { NEAREST, LINEAR };
  enum AlphaUse { ALPHA_AS_IS, ALPHA_OPAQUE, ALPHA_BINARY };

  SoSFPlane plane;
  SoSFEnum interpolation;
  SoSFEnum alphaUse;
  SoSFNode alternateRep;

  virtual void GLRender(SoGLRenderAction * action);
  virtual void rayPick(SoRayPickAction * action);
  virtual void write(SoWriteAction * action);

protected:
  /* Protected because Coin nodes are reference counted: the last unref() deletes them, so they
     must live on the heap. */
  virtual ~SoObliqueSlice();

  virtual void generatePrimitives(SoAction * action);
  virtual void computeBBox(SoAction * action, SbBox3f & box, SbVec3f & center);
  virtual SbBool readInstance(SoInput * in, unsigned short flags);

private:
  friend class SoObliqueSliceP;
  class SoObliqueSliceP * pimpl;
};

#endif /* !ORVANE_SOOBLIQUESLICE_H */
