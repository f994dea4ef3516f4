/*
 * Serves pages of a slice stack whose colours are fixed at conversion, without lighting.
 */
#ifndef ORVANE_PYX2DRGBATEXTURE_H
#define ORVANE_PYX2DRGBATEXTURE_H

/* Orvane: volume rendering for Coin. */

#include "DarezoZid/render/common/PyxRGBATexture.h"

class Pyx2DRGBATexture : public PyxRGBATexture {
  typedef PyxRGBATexture inherited;

  PYX_TEXTURE_OBJECT_HEADER(Pyx2DRGBATexture);

public:
  Pyx2DRGBATexture(void);

  virtual int getNrOfTextureDimensions(void) const;

protected:
  /* Protected, so users let go through unref(), which deletes at zero. */
  virtual ~Pyx2DRGBATexture();
};

#endif /* !ORVANE_PYX2DRGBATEXTURE_H */
