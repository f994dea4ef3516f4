/*!
  \class PyxPaletteTexture PyxPaletteTexture.h DarezoZid/render/common/PyxPaletteTexture.h
  \brief Abstract texture object of palette indices.

  The colours are looked up on the GPU, so a palette object serves any
  table; it holds the table it was made with for its users.
*/

#include "DarezoZid/render/common/PyxPaletteTexture.h"

#include <cassert>

#include "DarezoZid/misc/PyxCLUT.h"

PYX_TEXTURE_OBJECT_ABSTRACT_SOURCE(PyxPaletteTexture);

PyxPaletteTexture::PyxPaletteTexture(void)
  : indexbuffer(NULL)
{
  assert(PyxPaletteTexture::classTypeId != SoType::badType());
}

PyxPaletteTexture::~PyxPaletteTexture()
{
  this->freeTexelBuffer(this->indexbuffer);
}

// Doc in superclass.
int
PyxPaletteTexture::isPaletted(void) const
{
  return 1;
}

// Doc in class declaration.
uint8_t *
PyxPaletteTexture::getIndexBuffer(void)
{
  return this->texelBuffer(this->indexbuffer);
}

// Doc in superclass.
void
PyxPaletteTexture::clearOutside(const SbVec3s & usedsize)
{
  this->clearOutsideUsed(this->indexbuffer, usedsize);
}

// Doc in superclass.
SbBool
PyxPaletteTexture::holdsTexels(void) const
{
  return this->indexbuffer != NULL;
}

// Doc in superclass.
void
PyxPaletteTexture::releaseTexels(void)
{
  this->freeTexelBuffer(this->indexbuffer);
}

// Doc in superclass.
const PyxCLUT *
PyxPaletteTexture::getConversionCLUT(void) const
{
  return this->clut;
}

// Doc in superclass.
const void *
PyxPaletteTexture::getTexelBuffer(void)
{
  return this->getIndexBuffer();
}

/*!
  One palette index per texel: read by the lookup program as luminance,
  else as colour indices for the palette extension.
*/
GLenum
PyxPaletteTexture::getPixelFormat(SbBool lookupprogram) const
{
  return lookupprogram ? GL_LUMINANCE : GL_COLOR_INDEX;
}

/*!
  Holds \a clut (one reference) in place of the table held before.
*/
void
PyxPaletteTexture::setCLUT(const PyxCLUT * clut)
{
  this->clut = clut;
}

const PyxCLUT *
PyxPaletteTexture::getCLUT(void) const
{
  return this->clut;
}
