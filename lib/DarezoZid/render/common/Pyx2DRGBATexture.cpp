/*!
  \class Pyx2DRGBATexture Pyx2DRGBATexture.h DarezoZid/render/common/Pyx2DRGBATexture.h
  \brief A 2D texture of RGBA texels with a one-texel border.

  The buffer holds (d0 + 2) x (d1 + 2) texels, the border included, so
  that the texels next to the tile are at hand when the tile is filtered.
*/

#include "DarezoZid/render/common/Pyx2DRGBATexture.h"

#include <cassert>

PYX_TEXTURE_OBJECT_SOURCE(Pyx2DRGBATexture);

Pyx2DRGBATexture::Pyx2DRGBATexture(void)
{
  assert(Pyx2DRGBATexture::classTypeId != SoType::badType());
}

Pyx2DRGBATexture::~Pyx2DRGBATexture()
{
}

// Doc in superclass.
int
Pyx2DRGBATexture::getNrOfTextureDimensions(void) const
{
  return 2;
}
