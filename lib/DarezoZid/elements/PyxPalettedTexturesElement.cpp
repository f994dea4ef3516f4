/*!
  \class PyxPalettedTexturesElement PyxPalettedTexturesElement.h DarezoZid/elements/PyxPalettedTexturesElement.h
  \brief Tells the renderers whether textures may hold palette indices.

  SoVolumeData sets it from its usePalettedTexture field during
  rendering; the value after init() is TRUE.
*/

#include "DarezoZid/elements/PyxPalettedTexturesElement.h"

SO_ELEMENT_SOURCE(PyxPalettedTexturesElement);

// Doc in superclass.
void
PyxPalettedTexturesElement::initClass(void)
{
  SO_ELEMENT_INIT_CLASS(PyxPalettedTexturesElement, inherited);
}

PyxPalettedTexturesElement::~PyxPalettedTexturesElement()
{
}

// Doc in superclass.
void
PyxPalettedTexturesElement::init(SoState * state)
{
  inherited::init(state);
  this->data = TRUE;
}

void
PyxPalettedTexturesElement::set(SoState * state, SbBool flag)
{
  SoInt32Element::set(classStackIndex, state, flag);
}

SbBool
PyxPalettedTexturesElement::get(SoState * state)
{
  return static_cast<SbBool>(SoInt32Element::get(classStackIndex, state));
}

const PyxPalettedTexturesElement *
PyxPalettedTexturesElement::getInstance(SoState * state)
{
  return static_cast<const PyxPalettedTexturesElement *>
    (SoElement::getConstElement(state, classStackIndex));
}
