#ifndef ORVANE_TEST_STATEREADER_H
#define ORVANE_TEST_STATEREADER_H

// A test node that hands the traversal state to a function wherever it
// is met, so tests can read elements at that point of a traversal.

#include <functional>

#include <Inventor/nodes/SoNode.h>
#include <Inventor/nodes/SoSubNode.h>

class SoState;

namespace orvane_test {

class StateReader : public SoNode {
  typedef SoNode inherited;
  SO_NODE_HEADER(StateReader);

public:
  typedef std::function<void(SoAction * action, SoState * state)> Function;

  static void initClass(void);
  StateReader(void);
  explicit StateReader(Function function);

  Function function;

  virtual void doAction(SoAction * action);
  virtual void GLRender(SoGLRenderAction * action);
  virtual void callback(SoCallbackAction * action);
  virtual void getBoundingBox(SoGetBoundingBoxAction * action);
  virtual void pick(SoPickAction * action);

protected:
  virtual ~StateReader();
};

} // namespace orvane_test

#endif // !ORVANE_TEST_STATEREADER_H
