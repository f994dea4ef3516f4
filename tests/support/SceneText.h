#ifndef ORVANE_TEST_SCENETEXT_H
#define ORVANE_TEST_SCENETEXT_H

// Scenes to and from Inventor file text in memory, for the tests of how
// nodes are read and written.

#include <string>

class SoNode;
class SoSeparator;

namespace orvane_test {

// The ASCII file text that a write action gives for node.
std::string writeToString(SoNode * node);

// Every node in text under one separator, as SoDB::readAll gives it
// (NULL when the text does not read).
SoSeparator * readAllFromString(const std::string & text);

} // namespace orvane_test

#endif // !ORVANE_TEST_SCENETEXT_H
