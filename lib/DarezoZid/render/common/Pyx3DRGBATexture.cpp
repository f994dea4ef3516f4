/*!
  \class Pyx3DRGBATexture Pyx3DRGBATexture.h DarezoZid/render/common/Pyx3DRGBATexture.h
  \brief A 3D texture of RGBA texels.

  The buffer holds d0 x d1 x d2 texels, without a border; the texels
  outside the sub-cube are cleared after the conversion.
*/

#include "DarezoZid/render/common/Pyx3DRGBATexture.h"

#include <cassert>
#include <cstddef>

#include "DarezoZid/misc/PyxOutOfMemory.h"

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

/*!
  The texels, allocated on the first call (left for the conversion and clearOutside()).
*/
uint32_t *
Pyx3DRGBATexture::getRGBABuffer(void)
{
  if (!this->rgbabuffer) {
    const SbVec3s & d = this->getDimensions();
    const size_t count = size_t(d[0]) * size_t(d[1]) * size_t(d[2]);
    this->rgbabuffer = PyxOutOfMemory::allocate<uint32_t>(count, FALSE);
  }
  return this->rgbabuffer;
}

// Doc in superclass.
void
Pyx3DRGBATexture::clearOutside(const SbVec3s & usedsize)
{
  assert(this->rgbabuffer);
  clearOutside3D(this->rgbabuffer, this->getDimensions(), usedsize);
}
