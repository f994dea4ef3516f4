#ifndef ORVANE_TEST_CUBESHAPE_H
#define ORVANE_TEST_CUBESHAPE_H

// A test shape that draws the current volume through the cube handler
// the way the volume render node's 3D path does (the model matrix maps
// voxel units centred on the origin onto the volume box), or, with an
// oblique plane set, the cut of that plane as the oblique slice does.
// Its settings go to the handler every frame.

#include <Inventor/SbPlane.h>
#include <Inventor/SbVec3f.h>
#include <Inventor/nodes/SoShape.h>
#include <Inventor/nodes/SoSubNode.h>

#include "DarezoZid/render/3D/PyxCubeHandler.h"

namespace orvane_test {

class CubeShape : public SoShape {
  typedef SoShape inherited;
  SO_NODE_HEADER(CubeShape);

public:
  static void initClass(void);
  CubeShape(void);

  unsigned int numslices;
  int composition;
  int interpolation; // GL_NEAREST or GL_LINEAR
  SbBool lighting;
  SbVec3f lightdirection;
  float lightintensity;
  PyxCubeHandler::AbortCallback * abortfunc;
  void * abortdata;
  // When set, the cut of obliqueplane (in the shape's coordinates) is
  // drawn instead of view-aligned slices.
  SbBool oblique;
  SbPlane obliqueplane;

  // Created by the first frame.
  PyxCubeHandler * handler;

  virtual void GLRender(SoGLRenderAction * action);

protected:
  virtual ~CubeShape();
  virtual void computeBBox(SoAction * action, SbBox3f & box, SbVec3f & center);
  virtual void generatePrimitives(SoAction * action);
};

} // namespace orvane_test

#endif // !ORVANE_TEST_CUBESHAPE_H
