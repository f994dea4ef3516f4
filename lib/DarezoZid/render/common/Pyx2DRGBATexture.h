#ifndef ORVANE_PYX2DRGBATEXTURE_H
#define ORVANE_PYX2DRGBATEXTURE_H

/* Orvane: volume rendering for Coin. */

#include "DarezoZid/render/common/PyxRGBATexture.h"

class ORVANE_API Pyx2DRGBATexture : public PyxRGBATexture {
  typedef PyxRGBATexture inherited;

public:
  static SoType getClassTypeId(void);
  virtual SoType getTypeId(void) const;
  static void * createInstance(void);

  Pyx2DRGBATexture(void);

  virtual void clearOutside(const SbVec3s & usedsize);
  virtual int getNrOfTextureDimensions(void) const;
  virtual uint32_t * getRGBABuffer(void);

protected:
  virtual ~Pyx2DRGBATexture();

private:
  friend class PyxTextureObject;
  static SoType classTypeId;
};

#endif /* !ORVANE_PYX2DRGBATEXTURE_H */
