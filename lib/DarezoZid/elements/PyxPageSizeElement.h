/*
 * Holds one three-component size per state level: set() replaces it, push() carries it upward, and
 * caches compare it through matches() and copyMatchInfo().
 */
#ifndef ORVANE_PYXPAGESIZEELEMENT_H
#define ORVANE_PYXPAGESIZEELEMENT_H

/* Orvane: volume rendering for Coin. */

#include <Inventor/elements/SoElement.h>
#include <Inventor/elements/SoSubElement.h>
#include <Inventor/SbVec3s.h>
#include <DarezoZid/Basic.h>

class PyxPageSizeElement : public SoElement {
  typedef SoElement inherited;

  SO_ELEMENT_HEADER(PyxPageSizeElement);

public:
  static void initClass(void);

  virtual void init(SoState * state);
  virtual void push(SoState * state);
  virtual void pop(SoState * state, const SoElement * prevtopelement);
  /* Compares all three components, so a cache made at (64, 64, 64) does not match (64, 64, 32). */
  virtual SbBool matches(const SoElement * element) const;
  virtual SoElement * copyMatchInfo(void) const;

  static void set(SoState * state, const SbVec3s & pagesize);
  /* Can be zero on each axis, so check before dividing by it. */
  static SbVec3s get(SoState * state);
  static const PyxPageSizeElement * getInstance(SoState * state);

protected:
  virtual ~PyxPageSizeElement();

private:
  SbVec3s pagesize;
};

#endif /* !ORVANE_PYXPAGESIZEELEMENT_H */
