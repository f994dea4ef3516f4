/*!
  \class Pyx2DPaletteTexture Pyx2DPaletteTexture.h DarezoZid/render/common/Pyx2DPaletteTexture.h
  \brief A 2D texture of palette indices with a one-texel border.

  The buffer holds (d0 + 2) x (d1 + 2) index bytes, the border included.
*/

#include "DarezoZid/render/common/Pyx2DPaletteTexture.h"

#include <cassert>
#include <cstddef>

#include "DarezoZid/misc/PyxOutOfMemory.h"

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

/*!
  The texels, allocated on the first call (zeroed).
*/
uint8_t *
Pyx2DPaletteTexture::getIndexBuffer(void)
{
  if (!this->indexbuffer) {
    const SbVec3s & d = this->getDimensions();
    const size_t count = (size_t(d[0]) + 2) * (size_t(d[1]) + 2);
    this->indexbuffer = PyxOutOfMemory::allocate<uint8_t>(count, TRUE);
  }
  return this->indexbuffer;
}

// Doc in superclass.
void
Pyx2DPaletteTexture::clearOutside(const SbVec3s & usedsize)
{
  assert(this->indexbuffer);
  assert(usedsize[2] == 1 && "texsize[2] == 1");
  clearOutside2D(this->indexbuffer, this->getDimensions(), usedsize);
}
