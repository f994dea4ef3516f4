/*!
  \class PyxGLInterpolationElement PyxGLInterpolationElement.h DarezoZid/elements/PyxGLInterpolationElement.h
  \brief Carries the OpenGL texture filter the shapes draw with.

  Each volume shape sets it from its own interpolation field before it
  draws, to GL_NEAREST or GL_LINEAR; the texture objects use it for
  their minification and magnification filters. The value after init()
  is GL_NEAREST.
*/

#include "DarezoZid/elements/PyxGLInterpolationElement.h"

#include <Inventor/misc/SoState.h>
#include <Inventor/system/gl.h>

SO_ELEMENT_SOURCE(PyxGLInterpolationElement);

// Doc in superclass.
void
PyxGLInterpolationElement::initClass(void)
{
  SO_ELEMENT_INIT_CLASS(PyxGLInterpolationElement, inherited);
}

PyxGLInterpolationElement::~PyxGLInterpolationElement()
{
}

// Doc in superclass.
void
PyxGLInterpolationElement::init(SoState * state)
{
  inherited::init(state);
  this->data = GL_NEAREST;
}

void
PyxGLInterpolationElement::set(SoState * state, int32_t filter)
{
  SoInt32Element::set(classStackIndex, state, filter);
}

// The value after init() where the state's action has not enabled the
// element.
int32_t
PyxGLInterpolationElement::get(SoState * state)
{
  const PyxGLInterpolationElement * elem = PyxGLInterpolationElement::getInstance(state);
  return elem ? elem->data : GL_NEAREST;
}

const PyxGLInterpolationElement *
PyxGLInterpolationElement::getInstance(SoState * state)
{
  if (!state->isElementEnabled(classStackIndex)) return NULL;
  return static_cast<const PyxGLInterpolationElement *>
    (SoElement::getConstElement(state, classStackIndex));
}
