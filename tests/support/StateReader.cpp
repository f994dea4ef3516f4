/*
 * Forwards render, callback, bounding box and pick traversals to one stored function through
 * doAction. The function therefore has to check the action's type itself when it needs a
 * particular one.
 */
#include "StateReader.h"

#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/actions/SoPickAction.h>

namespace orvane_test {

SO_NODE_SOURCE(StateReader);

void
StateReader::initClass(void)
{
  // Each constructor ends up here, so the type is registered by the first call and later ones
  // return.
  if (StateReader::classTypeId != SoType::badType()) return;
  SO_NODE_INIT_CLASS(StateReader, SoNode, "Node");
}

StateReader::StateReader(void)
{
  StateReader::initClass();
  SO_NODE_CONSTRUCTOR(StateReader);
}

StateReader::StateReader(Function f)
  : StateReader()
{
  this->function = std::move(f);
}

StateReader::~StateReader()
{
}

void
StateReader::doAction(SoAction * action)
{
  // A default-constructed reader has no function and is passed over.
  if (this->function) this->function(action, action->getState());
}

void StateReader::GLRender(SoGLRenderAction * action) { this->doAction(action); }
void StateReader::callback(SoCallbackAction * action) { this->doAction(action); }
void StateReader::getBoundingBox(SoGetBoundingBoxAction * action) { this->doAction(action); }
void StateReader::pick(SoPickAction * action) { this->doAction(action); }

} // namespace orvane_test
