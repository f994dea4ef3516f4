/*!
  \class PyxPageSizeElement PyxPageSizeElement.h DarezoZid/elements/PyxPageSizeElement.h
  \brief Carries the page size the renderers tile the volume with.

  SoVolumeData sets it during rendering from its page size. It reads
  (0, 0, 0) until a data node has been rendered in the traversal.
*/

#include "DarezoZid/elements/PyxPageSizeElement.h"

#include <cassert>

#include <Inventor/misc/SoState.h>

SO_ELEMENT_SOURCE(PyxPageSizeElement);

// Doc in superclass.
void
PyxPageSizeElement::initClass(void)
{
  SO_ELEMENT_INIT_CLASS(PyxPageSizeElement, inherited);
}

PyxPageSizeElement::~PyxPageSizeElement()
{
}

// Doc in superclass.
void
PyxPageSizeElement::init(SoState * state)
{
  inherited::init(state);
  this->pagesize.setValue(0, 0, 0);
}

// Doc in superclass.
void
PyxPageSizeElement::push(SoState * state)
{
  inherited::push(state);
  const PyxPageSizeElement * prev =
    static_cast<const PyxPageSizeElement *>(this->getNextInStack());
  this->pagesize = prev->pagesize;
}

// Doc in superclass. Only passes on: the override keeps the element's
// virtual functions in the order of Coin's own elements.
void
PyxPageSizeElement::pop(SoState * state, const SoElement * prevtopelement)
{
  inherited::pop(state, prevtopelement);
}

// Doc in superclass.
SbBool
PyxPageSizeElement::matches(const SoElement * element) const
{
  if (element->getTypeId() != this->getTypeId()) return FALSE;
  return this->pagesize ==
    static_cast<const PyxPageSizeElement *>(element)->pagesize;
}

// Doc in superclass.
SoElement *
PyxPageSizeElement::copyMatchInfo(void) const
{
  assert(this->getTypeId().canCreateInstance());
  PyxPageSizeElement * copy =
    static_cast<PyxPageSizeElement *>(this->getTypeId().createInstance());
  copy->pagesize = this->pagesize;
  return copy;
}

void
PyxPageSizeElement::set(SoState * state, const SbVec3s & pagesize)
{
  PyxPageSizeElement * elem = static_cast<PyxPageSizeElement *>
    (SoElement::getElement(state, classStackIndex));
  if (elem) elem->pagesize = pagesize;
}

// (0, 0, 0) where the state's action has not enabled the element.
SbVec3s
PyxPageSizeElement::get(SoState * state)
{
  const PyxPageSizeElement * elem = PyxPageSizeElement::getInstance(state);
  return elem ? elem->pagesize : SbVec3s(0, 0, 0);
}

const PyxPageSizeElement *
PyxPageSizeElement::getInstance(SoState * state)
{
  if (!state->isElementEnabled(classStackIndex)) return NULL;
  return static_cast<const PyxPageSizeElement *>
    (SoElement::getConstElement(state, classStackIndex));
}
