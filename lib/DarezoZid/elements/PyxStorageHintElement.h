/*
 * Passes an integer hint down the state using the storage and matching of SoInt32Element; the
 * value is neither checked nor translated here.
 */
#ifndef ORVANE_PYXSTORAGEHINTELEMENT_H
#define ORVANE_PYXSTORAGEHINTELEMENT_H

/* Orvane: volume rendering for Coin. */

#include <Inventor/elements/SoInt32Element.h>
#include <Inventor/elements/SoSubElement.h>
#include <DarezoZid/Basic.h>

class PyxStorageHintElement : public SoInt32Element {
  typedef SoInt32Element inherited;

  SO_ELEMENT_HEADER(PyxStorageHintElement);

public:
  static void initClass(void);

  virtual void init(SoState * state);

  static void set(SoState * state, int32_t hint);
  static int32_t get(SoState * state);
  /* NULL when the action has not enabled the element, which get() turns into 1. */
  static const PyxStorageHintElement * getInstance(SoState * state);

protected:
  virtual ~PyxStorageHintElement();
};

#endif /* !ORVANE_PYXSTORAGEHINTELEMENT_H */
