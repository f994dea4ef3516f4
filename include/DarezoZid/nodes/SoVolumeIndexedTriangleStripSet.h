/*
 * Draws indexed triangle strips with volume data in place of Coin's own GL rendering. The strips
 * are described by the inherited fields, and the other actions keep the behaviour of the base
 * class.
 */
#ifndef ORVANE_SOVOLUMEINDEXEDTRIANGLESTRIPSET_H
#define ORVANE_SOVOLUMEINDEXEDTRIANGLESTRIPSET_H

/* Orvane: volume rendering for Coin. */

#include <Inventor/nodes/SoIndexedTriangleStripSet.h>
#include <Inventor/nodes/SoSubNode.h>
#include <Inventor/fields/SoSFBool.h>
#include <Inventor/fields/SoSFFloat.h>
#include <DarezoZid/Basic.h>

class ORVANE_API SoVolumeIndexedTriangleStripSet : public SoIndexedTriangleStripSet {
  typedef SoIndexedTriangleStripSet inherited;

  SO_NODE_HEADER(SoVolumeIndexedTriangleStripSet);

public:
  static void initClass(void);
  SoVolumeIndexedTriangleStripSet(void);

  SoSFBool clipGeometry;
  SoSFFloat offset;

  virtual void GLRender(SoGLRenderAction * action);

protected:
  virtual ~SoVolumeIndexedTriangleStripSet();

private:
  // Reaches the protected vertex data of this node.
  friend class PyxIndexedTriangleStripSetRenderP;
  // Friendship is not inherited: a class derived from this node would have to name its own helpers
  // to give them access.
  friend class SoVolumeIndexedTriangleStripSetP;
  class SoVolumeIndexedTriangleStripSetP * pimpl;
};

#endif /* !ORVANE_SOVOLUMEINDEXEDTRIANGLESTRIPSET_H */
