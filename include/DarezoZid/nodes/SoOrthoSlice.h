/*
 * Declares a shape node for one axis-aligned slice of a volume. Its fields choose the slice and
 * its look, and Coin's actions reach it through the virtual methods, which override those of
 * SoShape and its bases.
 */
#ifndef ORVANE_SOORTHOSLICE_H
#define ORVANE_SOORTHOSLICE_H

/* Orvane: volume rendering for Coin. */

#include <Inventor/nodes/SoShape.h>
#include <Inventor/nodes/SoSubNode.h>
#include <Inventor/fields/SoSFBool.h>
#include <Inventor/fields/SoSFEnum.h>
#include <Inventor/fields/SoSFNode.h>
#include <Inventor/fields/SoSFUInt32.h>
#include <DarezoZid/Basic.h>

class ORVANE_API SoOrthoSlice : public SoShape {
  typedef SoShape inherited;

  SO_NODE_HEADER(SoOrthoSlice);

public:
  // Must run once, after Coin is initialised and before the first instance is made, because it
  // registers the node's type.
  static void initClass(void);
  SoOrthoSlice(void);

  enum Axis { X, Y, Z };
  enum Interpolation { NEAREST, LINEAR };
  enum AlphaUse { ALPHA_AS_IS, ALPHA_OPAQUE, ALPHA_BINARY };
  enum ClippingSide { FRONT, BACK };

  SoSFUInt32 sliceNumber;
  SoSFEnum axis;
  SoSFEnum interpolation;
  SoSFEnum alphaUse;
  SoSFEnum clippingSide;
  SoSFBool clipping;
  SoSFNode alternateRep;

  virtual void doAction(SoAction * action);
  virtual void GLRender(SoGLRenderAction * action);
  virtual void rayPick(SoRayPickAction * action);
  virtual void callback(SoCallbackAction * action);
  virtual void write(SoWriteAction * action);
  // Tells Coin whether traversing this node can change state for nodes after it; SoShape answers
  // FALSE.
  virtual SbBool affectsState(void) const;

protected:
  // Protected because nodes are reference counted: unref() deletes them, so none may live on the
  // stack.
  virtual ~SoOrthoSlice();

  virtual void generatePrimitives(SoAction * action);
  virtual void computeBBox(SoAction * action, SbBox3f & box, SbVec3f & center);
  virtual SbBool readInstance(SoInput * in, unsigned short flags);

private:
  friend class SoOrthoSliceP;
  // The skin sorts its faces by their bounding boxes.
  friend class SoVolumeSkinP;
  class SoOrthoSliceP * pimpl;
};

#endif /* !ORVANE_SOORTHOSLICE_H */
