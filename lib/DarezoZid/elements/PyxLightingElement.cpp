/*!
  \class PyxLightingElement PyxLightingElement.h DarezoZid/elements/PyxLightingElement.h
  \brief Carries the volume lighting settings down the traversal.

  The volume render node sets it from its lighting fields, with the
  light direction normalised. Only the on/off flag takes part in cache
  matching: a cache built with lighting on stays valid when only the
  light direction or intensity changes.
*/

#include "DarezoZid/elements/PyxLightingElement.h"

#include <cassert>

#include <Inventor/misc/SoState.h>

SO_ELEMENT_SOURCE(PyxLightingElement);

// Doc in superclass.
void
PyxLightingElement::initClass(void)
{
  SO_ELEMENT_INIT_CLASS(PyxLightingElement, inherited);
}

PyxLightingElement::~PyxLightingElement()
{
}

// Doc in superclass.
void
PyxLightingElement::init(SoState * state)
{
  inherited::init(state);
  this->lighting = FALSE;
  this->lightdirection.setValue(-1.0f, -1.0f, -1.0f);
  this->lightintensity = 1.0f;
}

// Doc in superclass.
void
PyxLightingElement::push(SoState * state)
{
  inherited::push(state);
  const PyxLightingElement * prev =
    static_cast<const PyxLightingElement *>(this->getNextInStack());
  this->lighting = prev->lighting;
  this->lightdirection = prev->lightdirection;
  this->lightintensity = prev->lightintensity;
}

// Doc in superclass. Only passes on: the override keeps the element's
// virtual functions in the order of Coin's own elements.
void
PyxLightingElement::pop(SoState * state, const SoElement * prevtopelement)
{
  inherited::pop(state, prevtopelement);
}

// Doc in superclass.
SbBool
PyxLightingElement::matches(const SoElement * element) const
{
  if (element->getTypeId() != this->getTypeId()) return FALSE;
  return this->lighting ==
    static_cast<const PyxLightingElement *>(element)->lighting;
}

// Doc in superclass.
SoElement *
PyxLightingElement::copyMatchInfo(void) const
{
  assert(this->getTypeId().canCreateInstance());
  PyxLightingElement * copy =
    static_cast<PyxLightingElement *>(this->getTypeId().createInstance());
  copy->lighting = this->lighting;
  return copy;
}

void
PyxLightingElement::set(SoState * state, SbBool lighting,
                        const SbVec3f & lightdirection,
                        float lightintensity)
{
  PyxLightingElement * elem = static_cast<PyxLightingElement *>
    (SoElement::getElement(state, classStackIndex));
  if (!elem) return;
  elem->lighting = lighting;
  elem->lightdirection = lightdirection;
  elem->lightintensity = lightintensity;
}

// Where the state's action has not enabled the element, lighting is
// off with the direction and intensity of init().
SbBool
PyxLightingElement::get(SoState * state)
{
  const PyxLightingElement * elem = PyxLightingElement::getInstance(state);
  return elem ? elem->lighting : FALSE;
}

void
PyxLightingElement::getDirectionAndIntensity(SoState * state,
                                             SbVec3f & lightdirection,
                                             float & lightintensity)
{
  const PyxLightingElement * elem = PyxLightingElement::getInstance(state);
  lightdirection = elem ? elem->lightdirection : SbVec3f(-1.0f, -1.0f, -1.0f);
  lightintensity = elem ? elem->lightintensity : 1.0f;
}

const PyxLightingElement *
PyxLightingElement::getInstance(SoState * state)
{
  if (!state->isElementEnabled(classStackIndex)) return NULL;
  return static_cast<const PyxLightingElement *>
    (SoElement::getConstElement(state, classStackIndex));
}
