/*
 * Passes the current transfer function node and a pair of transparency thresholds down the
 * traversal state. The node and the thresholds are set by separate calls, and both are read from
 * the one instance getInstance() returns.
 */
#ifndef ORVANE_SOTRANSFERFUNCTIONELEMENT_H
#define ORVANE_SOTRANSFERFUNCTIONELEMENT_H

/* Orvane: volume rendering for Coin. */

#include <Inventor/elements/SoReplacedElement.h>
#include <Inventor/elements/SoSubElement.h>
#include <DarezoZid/Basic.h>

class SoTransferFunction;

class ORVANE_API SoTransferFunctionElement : public SoReplacedElement {
  typedef SoReplacedElement inherited;

  SO_ELEMENT_HEADER(SoTransferFunctionElement);

public:
  static void initClass(void);

  virtual void init(SoState * state);
  /* Coin reuses element instances from earlier pushes, so members keep old values until push() or
     a setter writes them. */
  virtual void push(SoState * state);

  static void setTransferFunction(SoState * state, SoTransferFunction * node);
  static void setTransparencyThresholds(SoState * state, int low, int high);
  static const SoTransferFunctionElement * getInstance(SoState * state);

  SoTransferFunction * getTransferFunction(void) const;
  void getTransparencyThresholds(int & low, int & high) const;

protected:
  virtual ~SoTransferFunctionElement();

private:
  SoTransferFunction * transferfunction;
  int transparencylow;
  int transparencyhigh;
};

#endif /* !ORVANE_SOTRANSFERFUNCTIONELEMENT_H */
