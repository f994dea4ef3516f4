/*!
  \class Pyx2DRGBATexture Pyx2DRGBATexture.h DarezoZid/render/common/Pyx2DRGBATexture.h
  \brief A 2D texture of RGBA texels with a one-texel border.

  The buffer holds (d0 + 2) x (d1 + 2) texels, the border included, so
  that the texels next to the tile are at hand when the tile is filtered.
*/

#include "DarezoZid/render/common/Pyx2DRGBATexture.h"

#include <cassert>
#include <cstddef>

#include "DarezoZid/misc/PyxOutOfMemory.h"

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

/*!
  The texels, allocated on the first call (zeroed).
*/
uint32_t *
Pyx2DRGBATexture::getRGBABuffer(void)
{
  if (!this->rgbabuffer) {
    const SbVec3s & d = this->getDimensions();
    const size_t count = (size_t(d[0]) + 2) * (size_t(d[1]) + 2);
    this->rgbabuffer = PyxOutOfMemory::allocate<uint32_t>(count, TRUE);
  }
  return this->rgbabuffer;
}

// Doc in superclass.
void
Pyx2DRGBATexture::clearOutside(const SbVec3s & usedsize)
{
  assert(this->rgbabuffer);
  assert(usedsize[2] == 1 && "texsize[2] == 1");
  clearOutside2D(this->rgbabuffer, this->getDimensions(), usedsize);
}
