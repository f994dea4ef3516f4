/*
 * Triangle strip set whose GL drawing is based on the volume; the strips themselves come from the
 * inherited fields. Since GLRender() is the sole action override, a change there does not alter
 * picking or bounding boxes.
 */
#ifndef ORVANE_SOVOLUMETRIANGLESTRIPSET_H
#define ORVANE_SOVOLUMETRIANGLESTRIPSET_H

/* Orvane: volume rendering for Coin. */

#include <Inventor/nodes/SoTriangleStripSet.h>
#include <Inventor/nodes/SoSubNode.h>
#include <Inventor/fields/SoSFBool.h>
#include <Inventor/fields/SoSFFloat.h>
#include <DarezoZid/Basic.h>

class ORVANE_API SoVolumeTriangleStripSet : public SoTriangleStripSet {
  typedef SoTriangleStripSet inherited;

  SO_NODE_HEADER(SoVolumeTriangleStripSet);

public:
  static void initClass(void);
  SoVolumeTriangleStripSet(void);

  SoSFBool clipGeometry;
  SoSFFloat offset;

  virtual void GLRender(SoGLRenderAction * action);

protected:
  // Protected, so a node cannot be a local variable or be deleted directly; unref() disposes of
  // it.
  virtual ~SoVolumeTriangleStripSet();

private:
  // Reaches the protected vertex data of this node.
  friend class PyxTriangleStripSetRenderP;
  friend class SoVolumeTriangleStripSetP;
  class SoVolumeTriangleStripSetP * pimpl;
};

#endif /* !ORVANE_SOVOLUMETRIANGLESTRIPSET_H */
