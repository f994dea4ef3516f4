/*
 * Replaces the GL drawing of a Coin face set with drawing based on the volume, adjusted by two
 * extra fields. GLRender() is the one action override, so picking, bounding boxes and primitive
 * generation stay those of SoFaceSet.
 */
#ifndef ORVANE_SOVOLUMEFACESET_H
#define ORVANE_SOVOLUMEFACESET_H

/* Orvane: volume rendering for Coin. */

#include <Inventor/nodes/SoFaceSet.h>
#include <Inventor/nodes/SoSubNode.h>
#include <Inventor/fields/SoSFBool.h>
#include <Inventor/fields/SoSFFloat.h>
#include <DarezoZid/Basic.h>

class ORVANE_API SoVolumeFaceSet : public SoFaceSet {
  typedef SoFaceSet inherited;

  SO_NODE_HEADER(SoVolumeFaceSet);

public:
  static void initClass(void);
  SoVolumeFaceSet(void);

  SoSFBool clipGeometry;
  SoSFFloat offset;

  virtual void GLRender(SoGLRenderAction * action);

protected:
  virtual ~SoVolumeFaceSet();

private:
  // Reaches the protected vertex data of this node.
  friend class PyxFaceSetRenderP;
  friend class SoVolumeFaceSetP;
  class SoVolumeFaceSetP * pimpl;
};

#endif /* !ORVANE_SOVOLUMEFACESET_H */
