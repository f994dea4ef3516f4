#ifndef ORVANE_TEST_VOXELBLOCKPROBE_H
#define ORVANE_TEST_VOXELBLOCKPROBE_H

// A test node that publishes a volume in the voxel-block element, as a
// data node does, on render, callback, bounding-box and pick traversals.

#include <Inventor/nodes/SoNode.h>
#include <Inventor/nodes/SoSubNode.h>
#include <Inventor/SbBox3f.h>
#include <Inventor/SbVec3s.h>

namespace orvane_test {

class VoxelBlockProbe : public SoNode {
  typedef SoNode inherited;
  SO_NODE_HEADER(VoxelBlockProbe);

public:
  static void initClass(void);
  VoxelBlockProbe(void);

  void volume(unsigned int bytesprvoxel, const SbVec3s & dims,
              const void * voxels, const SbBox3f & box);

  virtual void doAction(SoAction * action);
  virtual void GLRender(SoGLRenderAction * action);
  virtual void callback(SoCallbackAction * action);
  virtual void getBoundingBox(SoGetBoundingBoxAction * action);
  virtual void pick(SoPickAction * action);

protected:
  virtual ~VoxelBlockProbe();

private:
  unsigned int bytesprvoxel;
  SbVec3s dims;
  const void * voxels;
  SbBox3f box;
};

} // namespace orvane_test

#endif // !ORVANE_TEST_VOXELBLOCKPROBE_H
