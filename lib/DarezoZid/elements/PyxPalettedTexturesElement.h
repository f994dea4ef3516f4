/*
 * Wraps the integer inherited from SoInt32Element as a flag; the base compares it for caches, so
 * switching the flag invalidates caches that depend on it.
 */
#ifndef ORVANE_PYXPALETTEDTEXTURESELEMENT_H
#define ORVANE_PYXPALETTEDTEXTURESELEMENT_H

/* Orvane: volume rendering for Coin. */

#include <Inventor/elements/SoInt32Element.h>
#include <Inventor/elements/SoSubElement.h>
#include <DarezoZid/Basic.h>

class PyxPalettedTexturesElement : public SoInt32Element {
  typedef SoInt32Element inherited;

  SO_ELEMENT_HEADER(PyxPalettedTexturesElement);

public:
  static void initClass(void);

  virtual void init(SoState * state);

  static void set(SoState * state, SbBool flag);
  static SbBool get(SoState * state);
  /* Gives NULL instead of a default when the element is not enabled, unlike get(). */
  static const PyxPalettedTexturesElement * getInstance(SoState * state);

protected:
  virtual ~PyxPalettedTexturesElement();
};

#endif /* !ORVANE_PYXPALETTEDTEXTURESELEMENT_H */
