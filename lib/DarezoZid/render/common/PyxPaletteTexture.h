#ifndef ORVANE_PYXPALETTETEXTURE_H
#define ORVANE_PYXPALETTETEXTURE_H

/* Orvane: volume rendering for Coin. */

#include "DarezoZid/misc/PyxRef.h"
#include "DarezoZid/render/common/PyxTextureObject.h"

// A texture of palette indices, drawn with the colour lookup table it
// holds (one reference).
class PyxPaletteTexture : public PyxTextureObject {
  typedef PyxTextureObject inherited;

  PYX_TEXTURE_OBJECT_ABSTRACT_HEADER(PyxPaletteTexture);

public:
  virtual int isPaletted(void) const;
  // The texels, allocated on the first call.
  virtual uint8_t * getIndexBuffer(void);
  virtual void clearOutside(const SbVec3s & usedsize);
  virtual SbBool holdsTexels(void) const;

  void setCLUT(const PyxCLUT * clut);
  const PyxCLUT * getCLUT(void) const;

protected:
  PyxPaletteTexture(void);
  virtual ~PyxPaletteTexture();

  virtual const void * getTexelBuffer(void);
  virtual void releaseTexels(void);
  virtual const PyxCLUT * getConversionCLUT(void) const;
  virtual GLenum getPixelFormat(SbBool lookupprogram) const;

  uint8_t * indexbuffer;

private:
  PyxRef<const PyxCLUT> clut;
};

#endif /* !ORVANE_PYXPALETTETEXTURE_H */
