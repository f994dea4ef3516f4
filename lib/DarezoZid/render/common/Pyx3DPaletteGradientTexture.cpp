/*!
  \class Pyx3DPaletteGradientTexture Pyx3DPaletteGradientTexture.h DarezoZid/render/common/Pyx3DPaletteGradientTexture.h
  \brief A 3D palette texture that carries voxel gradients for lighting.

  Each texel holds the palette index in its red byte and the
  range-compressed gradient in green, blue and alpha; the lighting
  fragment program looks the colour up and shades it.
*/

#include "DarezoZid/render/common/Pyx3DPaletteGradientTexture.h"

#include <cassert>
#include <cstddef>


PYX_TEXTURE_OBJECT_SOURCE(Pyx3DPaletteGradientTexture);

Pyx3DPaletteGradientTexture::Pyx3DPaletteGradientTexture(void)
{
  assert(Pyx3DPaletteGradientTexture::classTypeId != SoType::badType());
}

Pyx3DPaletteGradientTexture::~Pyx3DPaletteGradientTexture()
{
}

/*!
  Four bytes per texel, allocated zeroed on the first call.
*/
uint8_t *
Pyx3DPaletteGradientTexture::getIndexBuffer(void)
{
  return this->texelBuffer(this->indexbuffer, 4, TRUE);
}

/*!
  Nothing to do: the buffer starts zeroed and the conversion writes
  only the used part.
*/
void
Pyx3DPaletteGradientTexture::clearOutside(const SbVec3s & usedsize)
{
}

/*!
  The lookup program takes the index and the gradient as the four
  components of RGBA.
*/
GLenum
Pyx3DPaletteGradientTexture::getPixelFormat(SbBool lookupprogram) const
{
  return lookupprogram ? GL_RGBA : inherited::getPixelFormat(lookupprogram);
}
