/*!
  \class Pyx3DPaletteTexture Pyx3DPaletteTexture.h DarezoZid/render/common/Pyx3DPaletteTexture.h
  \brief A 3D texture of palette indices.

  The buffer holds d0 x d1 x d2 index bytes, without a border; the
  texels outside the sub-cube are cleared after the conversion.
*/

#include "DarezoZid/render/common/Pyx3DPaletteTexture.h"

#include <cassert>
#include <cstddef>

#include "DarezoZid/misc/PyxOutOfMemory.h"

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

/*!
  The texels, allocated on the first call (left for the conversion and clearOutside()).
*/
uint8_t *
Pyx3DPaletteTexture::getIndexBuffer(void)
{
  if (!this->indexbuffer) {
    const SbVec3s & d = this->getDimensions();
    const size_t count = size_t(d[0]) * size_t(d[1]) * size_t(d[2]);
    this->indexbuffer = PyxOutOfMemory::allocate<uint8_t>(count, FALSE);
  }
  return this->indexbuffer;
}

// Doc in superclass.
void
Pyx3DPaletteTexture::clearOutside(const SbVec3s & usedsize)
{
  assert(this->indexbuffer);
  clearOutside3D(this->indexbuffer, this->getDimensions(), usedsize);
}
