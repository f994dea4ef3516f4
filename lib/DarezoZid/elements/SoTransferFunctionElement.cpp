/*!
  \class SoTransferFunctionElement SoTransferFunctionElement.h DarezoZid/elements/SoTransferFunctionElement.h
  \brief Carries the current transfer function down the traversal.

  SoTransferFunction sets it on render, callback and pick traversals,
  together with its visible range of colour map entries. Shapes read it
  and turn the node into a colour lookup table; an application writing
  its own volume shape does the same.

  The element holds the node without a reference, as the scene graph
  keeps the node alive while it is traversed. It records no node id: a
  consumer that must notice a change compares the node id of the
  transfer function node itself, which Coin renews on every edit.

  Initially there is no transfer function and the thresholds are 0 and
  -1, the latter meaning no upper limit.
*/

#include <DarezoZid/elements/SoTransferFunctionElement.h>

#include <cassert>

SO_ELEMENT_CUSTOM_CONSTRUCTOR_SOURCE(SoTransferFunctionElement);

// Doc in superclass.
void
SoTransferFunctionElement::initClass(void)
{
  SO_ELEMENT_INIT_CLASS(SoTransferFunctionElement, inherited);
}

SoTransferFunctionElement::SoTransferFunctionElement(void)
  : transferfunction(NULL), transparencylow(0), transparencyhigh(-1)
{
  this->setTypeId(SoTransferFunctionElement::classTypeId);
  this->setStackIndex(SoTransferFunctionElement::classStackIndex);
}

SoTransferFunctionElement::~SoTransferFunctionElement()
{
}

// Doc in superclass.
void
SoTransferFunctionElement::init(SoState * state)
{
  inherited::init(state);
  this->transferfunction = NULL;
  this->transparencylow = 0;
  this->transparencyhigh = -1;
}

// Doc in superclass. Each setter writes only its own values, so a new
// level starts from the one below rather than from what an earlier
// traversal left in this instance.
void
SoTransferFunctionElement::push(SoState * state)
{
  inherited::push(state);
  const SoTransferFunctionElement * below =
    static_cast<const SoTransferFunctionElement *>(this->getNextInStack());
  this->transferfunction = below->transferfunction;
  this->transparencylow = below->transparencylow;
  this->transparencyhigh = below->transparencyhigh;
}

/*!
  Makes \a node the current transfer function.
*/
void
SoTransferFunctionElement::setTransferFunction(SoState * state,
                                               SoTransferFunction * node)
{
  SoTransferFunctionElement * elem = static_cast<SoTransferFunctionElement *>
    (SoElement::getElement(state, classStackIndex));
  assert(elem);
  elem->transferfunction = node;
}

/*!
  Sets the lowest and highest colour map entries that stay visible.
*/
void
SoTransferFunctionElement::setTransparencyThresholds(SoState * state,
                                                     int low, int high)
{
  SoTransferFunctionElement * elem = static_cast<SoTransferFunctionElement *>
    (SoElement::getElement(state, classStackIndex));
  assert(elem);
  elem->transparencylow = low;
  elem->transparencyhigh = high;
}

/*!
  The current element of \a state, for reading.
*/
const SoTransferFunctionElement *
SoTransferFunctionElement::getInstance(SoState * state)
{
  return static_cast<const SoTransferFunctionElement *>
    (SoElement::getConstElement(state, classStackIndex));
}

/*!
  The current transfer function, or NULL when no SoTransferFunction has
  been traversed.
*/
SoTransferFunction *
SoTransferFunctionElement::getTransferFunction(void) const
{
  return this->transferfunction;
}

/*!
  The lowest and highest visible colour map entries. -1 (or any value
  read as a large unsigned number) for \a high means no upper limit.
*/
void
SoTransferFunctionElement::getTransparencyThresholds(int & low, int & high) const
{
  low = this->transparencylow;
  high = this->transparencyhigh;
}
