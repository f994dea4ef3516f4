/*!
  \class Pyx3DPaletteTexture Pyx3DPaletteTexture.h DarezoZid/render/common/Pyx3DPaletteTexture.h
  \brief A 3D texture of palette indices.

  The buffer holds d0 x d1 x d2 index bytes, without a border; the
  texels outside the sub-cube are cleared after the conversion.
*/

#include "DarezoZid/render/common/Pyx3DPaletteTexture.h"

#include <cassert>

PYX_TEXTURE_OBJECT_SOURCE(Pyx3DPaletteTexture);

Pyx3DPaletteTexture::Pyx3DPaletteTexture(void)
{
  assert(Pyx3DPaletteTexture::classTypeId != SoType::badType());
}

Pyx3DPaletteTexture::~Pyx3DPaletteTexture()
{
}

// Doc in superclass.
int
Pyx3DPaletteTexture::getNrOfTextureDimensions(void) const
{
  return 3;
}
