/*!
  \class Pyx2DPaletteTexture Pyx2DPaletteTexture.h DarezoZid/render/common/Pyx2DPaletteTexture.h
  \brief A 2D texture of palette indices with a one-texel border.

  The buffer holds (d0 + 2) x (d1 + 2) index bytes, the border included.
*/

#include "DarezoZid/render/common/Pyx2DPaletteTexture.h"

#include <cassert>

PYX_TEXTURE_OBJECT_SOURCE(Pyx2DPaletteTexture);

Pyx2DPaletteTexture::Pyx2DPaletteTexture(void)
{
  assert(Pyx2DPaletteTexture::classTypeId != SoType::badType());
}

Pyx2DPaletteTexture::~Pyx2DPaletteTexture()
{
}

// Doc in superclass.
int
Pyx2DPaletteTexture::getNrOfTextureDimensions(void) const
{
  return 2;
}
