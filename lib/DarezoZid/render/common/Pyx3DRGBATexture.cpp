/*!
  \class Pyx3DRGBATexture Pyx3DRGBATexture.h DarezoZid/render/common/Pyx3DRGBATexture.h
  \brief A 3D texture of RGBA texels.

  The buffer holds d0 x d1 x d2 texels, without a border; the texels
  outside the sub-cube are cleared after the conversion.
*/

#include "DarezoZid/render/common/Pyx3DRGBATexture.h"

#include <cassert>

PYX_TEXTURE_OBJECT_SOURCE(Pyx3DRGBATexture);

Pyx3DRGBATexture::Pyx3DRGBATexture(void)
{
  assert(Pyx3DRGBATexture::classTypeId != SoType::badType());
}

Pyx3DRGBATexture::~Pyx3DRGBATexture()
{
}

// Doc in superclass.
int
Pyx3DRGBATexture::getNrOfTextureDimensions(void) const
{
  return 3;
}
