/*!
  \class PyxRGBATexture PyxRGBATexture.h DarezoZid/render/common/PyxRGBATexture.h
  \brief Abstract texture object of RGBA texels.

  The colours are fixed when the texels are converted, so an RGBA
  object remembers the table (and, for 3D, the lighting) it was
  converted with; the registry hands it only to users that would
  convert the same colours.
*/

#include "DarezoZid/render/common/PyxRGBATexture.h"

#include <cassert>

#include "DarezoZid/misc/PyxCLUT.h"

PYX_TEXTURE_OBJECT_ABSTRACT_SOURCE(PyxRGBATexture);

PyxRGBATexture::PyxRGBATexture(void)
  : rgbabuffer(NULL), lighting(FALSE),
    lightdirection(0.0f, 0.0f, 0.0f), lightintensity(0.0f)
{
  assert(PyxRGBATexture::classTypeId != SoType::badType());
}

PyxRGBATexture::~PyxRGBATexture()
{
  this->freeTexelBuffer(this->rgbabuffer);
}

// Doc in superclass.
int
PyxRGBATexture::isPaletted(void) const
{
  return 0;
}

// Doc in class declaration.
uint32_t *
PyxRGBATexture::getRGBABuffer(void)
{
  return this->texelBuffer(this->rgbabuffer);
}

// Doc in superclass.
void
PyxRGBATexture::clearOutside(const SbVec3s & usedsize)
{
  this->clearOutsideUsed(this->rgbabuffer, usedsize);
}

// Doc in superclass.
SbBool
PyxRGBATexture::holdsTexels(void) const
{
  return this->rgbabuffer != NULL;
}

// Doc in superclass.
void
PyxRGBATexture::releaseTexels(void)
{
  this->freeTexelBuffer(this->rgbabuffer);
}

// Doc in superclass.
const PyxCLUT *
PyxRGBATexture::getConversionCLUT(void) const
{
  return this->conversionclut;
}

// Doc in superclass.
const void *
PyxRGBATexture::getTexelBuffer(void)
{
  return this->getRGBABuffer();
}

// Doc in superclass.
GLenum
PyxRGBATexture::getPixelFormat(SbBool lookupprogram) const
{
  return GL_RGBA;
}

void
PyxRGBATexture::setConversion(const PyxCLUT * clut, SbBool lighting,
                              const SbVec3f & lightdirection, float lightintensity)
{
  this->conversionclut = clut;
  this->lighting = lighting;
  this->lightdirection = lightdirection;
  this->lightintensity = lightintensity;
}

SbBool
PyxRGBATexture::sameConversion(const PyxCLUT * clut, SbBool lighting,
                               const SbVec3f & lightdirection,
                               float lightintensity) const
{
  if (this->conversionclut != clut) {
    if (!this->conversionclut || !clut) return FALSE;
    if (*this->conversionclut != *clut) return FALSE;
  }
  if (this->lighting != lighting) return FALSE;
  if (!lighting) return TRUE;
  return this->lightdirection == lightdirection &&
    this->lightintensity == lightintensity;
}
