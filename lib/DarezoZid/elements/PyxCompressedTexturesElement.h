/*
 * Keeps a single on/off flag in the integer inherited from SoInt32Element, so cache matching comes
 * from that base and only the default and typed access are added.
 */
#ifndef ORVANE_PYXCOMPRESSEDTEXTURESELEMENT_H
#define ORVANE_PYXCOMPRESSEDTEXTURESELEMENT_H

/* Orvane: volume rendering for Coin. */

#include <Inventor/elements/SoInt32Element.h>
#include <Inventor/elements/SoSubElement.h>
#include <DarezoZid/Basic.h>

class PyxCompressedTexturesElement : public SoInt32Element {
  typedef SoInt32Element inherited;

  SO_ELEMENT_HEADER(PyxCompressedTexturesElement);

public:
  static void initClass(void);

  virtual void init(SoState * state);

  static void set(SoState * state, SbBool flag);
  static SbBool get(SoState * state);
  /* NULL when the element is not enabled for the state's action; get() handles that case itself. */
  static const PyxCompressedTexturesElement * getInstance(SoState * state);

protected:
  virtual ~PyxCompressedTexturesElement();
};

#endif /* !ORVANE_PYXCOMPRESSEDTEXTURESELEMENT_H */
