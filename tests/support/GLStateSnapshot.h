#ifndef ORVANE_TEST_GLSTATESNAPSHOT_H
#define ORVANE_TEST_GLSTATESNAPSHOT_H

// The OpenGL state a renderer could leave changed by mistake, taken as
// a named list of values: enables, bindings of two texture units,
// viewport and scissor, matrices, pixel transfer and pixel store, the
// bound buffers and programs. Two snapshots compare value by value.

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <Inventor/C/glue/gl.h>

namespace orvane_test {

class GLStateSnapshot {
public:
  // The context of glue must be current.
  static GLStateSnapshot take(const cc_glglue * glue);

  std::vector<std::pair<std::string, double> > values;

private:
  void add(const std::string & name, double value);
  void ints(const std::string & name, unsigned int pname, int count);
  void floats(const std::string & name, unsigned int pname, int count);
  void enabled(const std::string & name, unsigned int cap);
};

// Lists every value that differs.
::testing::AssertionResult sameGLState(const GLStateSnapshot & after,
                                       const GLStateSnapshot & before);

} // namespace orvane_test

#endif // !ORVANE_TEST_GLSTATESNAPSHOT_H
