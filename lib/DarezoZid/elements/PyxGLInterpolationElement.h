/*
 * Stores one OpenGL filter enum in the integer inherited from SoInt32Element, whose matching makes
 * caches depend on the filter; get() reads it through getInstance().
 */
#ifndef ORVANE_PYXGLINTERPOLATIONELEMENT_H
#define ORVANE_PYXGLINTERPOLATIONELEMENT_H

/* Orvane: volume rendering for Coin. */

#include <Inventor/elements/SoInt32Element.h>
#include <Inventor/elements/SoSubElement.h>
#include <DarezoZid/Basic.h>

class PyxGLInterpolationElement : public SoInt32Element {
  typedef SoInt32Element inherited;

  SO_ELEMENT_HEADER(PyxGLInterpolationElement);

public:
  static void initClass(void);

  virtual void init(SoState * state);

  static void set(SoState * state, int32_t filter);
  static int32_t get(SoState * state);
  /* Test the result before use: it is NULL where the action has not enabled the element. */
  static const PyxGLInterpolationElement * getInstance(SoState * state);

protected:
  virtual ~PyxGLInterpolationElement();
};

#endif /* !ORVANE_PYXGLINTERPOLATIONELEMENT_H */
