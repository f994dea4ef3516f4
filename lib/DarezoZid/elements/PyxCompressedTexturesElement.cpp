/*!
  \class PyxCompressedTexturesElement PyxCompressedTexturesElement.h DarezoZid/elements/PyxCompressedTexturesElement.h
  \brief Tells the texture objects whether they may ask OpenGL for compressed textures.

  SoVolumeData sets it from its useCompressedTexture field during
  rendering; the value after init() is TRUE.
*/

#include "DarezoZid/elements/PyxCompressedTexturesElement.h"

#include <Inventor/misc/SoState.h>

SO_ELEMENT_SOURCE(PyxCompressedTexturesElement);

// Doc in superclass.
void
PyxCompressedTexturesElement::initClass(void)
{
  SO_ELEMENT_INIT_CLASS(PyxCompressedTexturesElement, inherited);
}

PyxCompressedTexturesElement::~PyxCompressedTexturesElement()
{
}

// Doc in superclass.
void
PyxCompressedTexturesElement::init(SoState * state)
{
  inherited::init(state);
  this->data = TRUE;
}

void
PyxCompressedTexturesElement::set(SoState * state, SbBool flag)
{
  SoInt32Element::set(classStackIndex, state, flag);
}

// The value after init() where the state's action has not enabled the
// element.
SbBool
PyxCompressedTexturesElement::get(SoState * state)
{
  const PyxCompressedTexturesElement * elem = PyxCompressedTexturesElement::getInstance(state);
  return elem ? static_cast<SbBool>(elem->data) : TRUE;
}

const PyxCompressedTexturesElement *
PyxCompressedTexturesElement::getInstance(SoState * state)
{
  if (!state->isElementEnabled(classStackIndex)) return NULL;
  return static_cast<const PyxCompressedTexturesElement *>
    (SoElement::getConstElement(state, classStackIndex));
}
