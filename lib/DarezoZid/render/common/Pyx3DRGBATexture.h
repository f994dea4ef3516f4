/*
 * Holds sub-cubes with their colours, and the lighting when it is on, baked in at conversion.
 */
#ifndef ORVANE_PYX3DRGBATEXTURE_H
#define ORVANE_PYX3DRGBATEXTURE_H

/* Orvane: volume rendering for Coin. */

#include "DarezoZid/render/common/PyxRGBATexture.h"

class Pyx3DRGBATexture : public PyxRGBATexture {
  typedef PyxRGBATexture inherited;

  PYX_TEXTURE_OBJECT_HEADER(Pyx3DRGBATexture);

public:
  Pyx3DRGBATexture(void);

  /* The 3 sends uploads through glTexImage3D. */
  virtual int getNrOfTextureDimensions(void) const;

protected:
  virtual ~Pyx3DRGBATexture();
};

#endif /* !ORVANE_PYX3DRGBATEXTURE_H */
