/*!
  \class PyxStorageHintElement PyxStorageHintElement.h DarezoZid/elements/PyxStorageHintElement.h
  \brief Carries the storage hint of the current volume.

  SoVolumeData sets it from its storageHint field during rendering. The
  value after init() is 1 (SoVolumeData::TEX2D), not AUTO: without a
  data node the volume is drawn with 2D textures.
*/

#include "DarezoZid/elements/PyxStorageHintElement.h"

#include <Inventor/misc/SoState.h>

SO_ELEMENT_SOURCE(PyxStorageHintElement);

// Doc in superclass.
void
PyxStorageHintElement::initClass(void)
{
  SO_ELEMENT_INIT_CLASS(PyxStorageHintElement, inherited);
}

PyxStorageHintElement::~PyxStorageHintElement()
{
}

// Doc in superclass.
void
PyxStorageHintElement::init(SoState * state)
{
  inherited::init(state);
  this->data = 1;
}

void
PyxStorageHintElement::set(SoState * state, int32_t hint)
{
  SoInt32Element::set(classStackIndex, state, hint);
}

// The value after init() where the state's action has not enabled the
// element.
int32_t
PyxStorageHintElement::get(SoState * state)
{
  const PyxStorageHintElement * elem = PyxStorageHintElement::getInstance(state);
  return elem ? elem->data : 1;
}

const PyxStorageHintElement *
PyxStorageHintElement::getInstance(SoState * state)
{
  if (!state->isElementEnabled(classStackIndex)) return NULL;
  return static_cast<const PyxStorageHintElement *>
    (SoElement::getConstElement(state, classStackIndex));
}
