/*
 * Indexed counterpart of the volume face set: coordinates and indices come from the inherited
 * SoIndexedFaceSet fields, and GLRender() alone is replaced. Other actions therefore see an
 * ordinary indexed face set.
 */
#ifndef ORVANE_SOVOLUMEINDEXEDFACESET_H
#define ORVANE_SOVOLUMEINDEXEDFACESET_H

/* Orvane: volume rendering for Coin. */

#include <Inventor/nodes/SoIndexedFaceSet.h>
#include <Inventor/nodes/SoSubNode.h>
#include <Inventor/fields/SoSFBool.h>
#include <Inventor/fields/SoSFFloat.h>
#include <DarezoZid/Basic.h>

class ORVANE_API SoVolumeIndexedFaceSet : public SoIndexedFaceSet {
  typedef SoIndexedFaceSet inherited;

  SO_NODE_HEADER(SoVolumeIndexedFaceSet);

public:
  // Must run before the first instance is made, since the node constructor needs a registered
  // type.
  static void initClass(void);
  SoVolumeIndexedFaceSet(void);

  SoSFBool clipGeometry;
  SoSFFloat offset;

  virtual void GLRender(SoGLRenderAction * action);

protected:
  virtual ~SoVolumeIndexedFaceSet();

private:
  // Reaches the protected vertex data of this node.
  friend class PyxIndexedFaceSetRenderP;
  friend class SoVolumeIndexedFaceSetP;
  class SoVolumeIndexedFaceSetP * pimpl;
};

#endif /* !ORVANE_SOVOLUMEINDEXEDFACESET_H */
