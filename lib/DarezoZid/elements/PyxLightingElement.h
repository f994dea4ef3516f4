/*
 * Holds three lighting values that travel together: set() writes them on the current state level,
 * and both static readers fetch them through getInstance().
 */
#ifndef ORVANE_PYXLIGHTINGELEMENT_H
#define ORVANE_PYXLIGHTINGELEMENT_H

/* Orvane: volume rendering for Coin. */

#include <Inventor/elements/SoElement.h>
#include <Inventor/elements/SoSubElement.h>
#include <Inventor/SbVec3f.h>
#include <DarezoZid/Basic.h>

class PyxLightingElement : public SoElement {
  typedef SoElement inherited;

  SO_ELEMENT_HEADER(PyxLightingElement);

public:
  static void initClass(void);

  virtual void init(SoState * state);
  /* Starts the new level from the values below it; a later set() changes that level alone, so
     popping brings the old values back. */
  virtual void push(SoState * state);
  virtual void pop(SoState * state, const SoElement * prevtopelement);
  virtual SbBool matches(const SoElement * element) const;
  /* Copies just the flag, the one value matches() compares; anything added to that comparison must
     be copied here too. */
  virtual SoElement * copyMatchInfo(void) const;

  static void set(SoState * state, SbBool lighting,
                  const SbVec3f & lightdirection, float lightintensity);
  static SbBool get(SoState * state);
  static void getDirectionAndIntensity(SoState * state,
                                       SbVec3f & lightdirection,
                                       float & lightintensity);
  static const PyxLightingElement * getInstance(SoState * state);

protected:
  virtual ~PyxLightingElement();

private:
  SbBool lighting;
  /* Kept exactly as passed to set(); the initial (-1, -1, -1) has length of about 1.73. */
  SbVec3f lightdirection;
  float lightintensity;
};

#endif /* !ORVANE_PYXLIGHTINGELEMENT_H */
