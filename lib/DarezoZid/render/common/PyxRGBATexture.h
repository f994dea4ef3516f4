#ifndef ORVANE_PYXRGBATEXTURE_H
#define ORVANE_PYXRGBATEXTURE_H

/* Orvane: volume rendering for Coin. */

#include <Inventor/SbVec3f.h>

#include "DarezoZid/misc/PyxRef.h"
#include "DarezoZid/render/common/PyxTextureObject.h"

// A texture of RGBA texels, 4 bytes each, converted through a colour
// lookup table. It keeps that table and the lighting it was converted
// with, so that it is shared only with users that would convert the
// same colours.
class PyxRGBATexture : public PyxTextureObject {
  typedef PyxTextureObject inherited;

  PYX_TEXTURE_OBJECT_ABSTRACT_HEADER(PyxRGBATexture);

public:
  virtual int isPaletted(void) const;
  // The texels, allocated on the first call.
  virtual uint32_t * getRGBABuffer(void);
  virtual void clearOutside(const SbVec3s & usedsize);
  virtual SbBool holdsTexels(void) const;

  // Records what the texels were converted with (the table is
  // referenced).
  void setConversion(const PyxCLUT * clut, SbBool lighting,
                     const SbVec3f & lightdirection, float lightintensity);
  // TRUE when a conversion with these would give the same texels.
  SbBool sameConversion(const PyxCLUT * clut, SbBool lighting,
                        const SbVec3f & lightdirection, float lightintensity) const;

protected:
  PyxRGBATexture(void);
  virtual ~PyxRGBATexture();

  virtual const void * getTexelBuffer(void);
  virtual void releaseTexels(void);
  virtual const PyxCLUT * getConversionCLUT(void) const;
  virtual GLenum getPixelFormat(SbBool lookupprogram) const;

  uint32_t * rgbabuffer;

private:
  PyxRef<const PyxCLUT> conversionclut;
  SbBool lighting;
  SbVec3f lightdirection;
  float lightintensity;
};

#endif /* !ORVANE_PYXRGBATEXTURE_H */
