/*
 * Holds sub-cubes as palette indices without gradients; the gradient subclass widens the texels to
 * four bytes.
 */
#ifndef ORVANE_PYX3DPALETTETEXTURE_H
#define ORVANE_PYX3DPALETTETEXTURE_H

/* Orvane: volume rendering for Coin. */

#include "DarezoZid/render/common/PyxPaletteTexture.h"

class Pyx3DPaletteTexture : public PyxPaletteTexture {
  typedef PyxPaletteTexture inherited;

  PYX_TEXTURE_OBJECT_HEADER(Pyx3DPaletteTexture);

public:
  Pyx3DPaletteTexture(void);

  /* The 3 also makes getTextureSize() take the frame off the depth. */
  virtual int getNrOfTextureDimensions(void) const;

protected:
  virtual ~Pyx3DPaletteTexture();
};

#endif /* !ORVANE_PYX3DPALETTETEXTURE_H */
