/*
 * Serves pages of a slice stack when chooseRecipe() settles on palette textures; buffer and pixel
 * format come from the base class.
 */
#ifndef ORVANE_PYX2DPALETTETEXTURE_H
#define ORVANE_PYX2DPALETTETEXTURE_H

/* Orvane: volume rendering for Coin. */

#include "DarezoZid/render/common/PyxPaletteTexture.h"

class Pyx2DPaletteTexture : public PyxPaletteTexture {
  typedef PyxPaletteTexture inherited;

  PYX_TEXTURE_OBJECT_HEADER(Pyx2DPaletteTexture);

public:
  Pyx2DPaletteTexture(void);

  /* The 2 makes uploads target GL_TEXTURE_2D. */
  virtual int getNrOfTextureDimensions(void) const;

protected:
  virtual ~Pyx2DPaletteTexture();
};

#endif /* !ORVANE_PYX2DPALETTETEXTURE_H */
