#ifndef ORVANE_TEST_STACKSHAPE_H
#define ORVANE_TEST_STACKSHAPE_H

// A test shape that draws the current volume through the page handler
// the way the volume render node's 2D path does: the model matrix makes
// the volume the unit cube centred at the origin, the interpolation is
// NEAREST, and the handler gets the shape's settings every frame.

#include <Inventor/nodes/SoShape.h>
#include <Inventor/nodes/SoSubNode.h>

#include "DarezoZid/render/2D/PyxPageHandler.h"

namespace orvane_test {

class StackShape : public SoShape {
  typedef SoShape inherited;
  SO_NODE_HEADER(StackShape);

public:
  static void initClass(void);
  StackShape(void);

  int alphause;
  unsigned int numslices;
  int composition;
  PyxPageHandler::AbortCallback * abortfunc;
  void * abortdata;

  // Created by the first frame.
  PyxPageHandler * handler;

  virtual void GLRender(SoGLRenderAction * action);

protected:
  virtual ~StackShape();
  virtual void computeBBox(SoAction * action, SbBox3f & box, SbVec3f & center);
  virtual void generatePrimitives(SoAction * action);
};

} // namespace orvane_test

#endif // !ORVANE_TEST_STACKSHAPE_H
