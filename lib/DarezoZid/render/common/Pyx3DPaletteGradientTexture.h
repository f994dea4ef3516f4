#ifndef ORVANE_PYX3DPALETTEGRADIENTTEXTURE_H
#define ORVANE_PYX3DPALETTEGRADIENTTEXTURE_H

/* Orvane: volume rendering for Coin. */

#include "DarezoZid/render/common/Pyx3DPaletteTexture.h"

// A 3D palette texture for lighting by fragment program: four bytes per
// texel, the palette index and the gradient's x, y and z.
class Pyx3DPaletteGradientTexture : public Pyx3DPaletteTexture {
  typedef Pyx3DPaletteTexture inherited;

  PYX_TEXTURE_OBJECT_HEADER(Pyx3DPaletteGradientTexture);

public:
  Pyx3DPaletteGradientTexture(void);

  virtual void clearOutside(const SbVec3s & usedsize);
  virtual uint8_t * getIndexBuffer(void);

protected:
  virtual ~Pyx3DPaletteGradientTexture();

  virtual GLenum getPixelFormat(SbBool lookupprogram) const;
};

#endif /* !ORVANE_PYX3DPALETTEGRADIENTTEXTURE_H */
