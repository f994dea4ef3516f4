/*!
  \class PyxPalettedTexturesElement PyxPalettedTexturesElement.h DarezoZid/elements/PyxPalettedTexturesElement.h
  \brief Tells the renderers whether textures may hold palette indices.

  SoVolumeData sets it from its usePalettedTexture field during
  rendering; the value after init() is TRUE.
*/

#include "DarezoZid/elements/PyxPalettedTexturesElement.h"

#include <Inventor/misc/SoState.h>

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

// The value after init() where the state's action has not enabled the
// element.
SbBool
PyxPalettedTexturesElement::get(SoState * state)
{
  const PyxPalettedTexturesElement * elem = PyxPalettedTexturesElement::getInstance(state);
  return elem ? static_cast<SbBool>(elem->data) : TRUE;
}

const PyxPalettedTexturesElement *
PyxPalettedTexturesElement::getInstance(SoState * state)
{
  if (!state->isElementEnabled(classStackIndex)) return NULL;
  return static_cast<const PyxPalettedTexturesElement *>
    (SoElement::getConstElement(state, classStackIndex));
}
