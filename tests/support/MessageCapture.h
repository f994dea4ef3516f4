#ifndef ORVANE_TEST_MESSAGECAPTURE_H
#define ORVANE_TEST_MESSAGECAPTURE_H

// Records what is posted through SoDebugError while it lives, so tests
// can assert severity, source and text. Coin's GLX noise (there is no X
// display under test) is dropped.

#include <string>
#include <vector>

#include <Inventor/errors/SoDebugError.h>

#include "messages/CoinMessage.h"

namespace orvane_test {

typedef orvane::CoinMessage Message;

class MessageCapture {
public:
  MessageCapture(void);
  ~MessageCapture();

  const std::vector<Message> & messages(void) const { return this->posted; }
  void clear(void) { this->posted.clear(); }

  // Number of posts of the severity (of any severity with no argument).
  size_t count(void) const { return this->posted.size(); }
  size_t count(SoDebugError::Severity severity) const;
  // True when a post of that severity from source contains text.
  bool contains(SoDebugError::Severity severity, const std::string & source,
                const std::string & text = std::string()) const;
  // One line per post, for failure output.
  std::string dump(void) const;

private:
  static void handler(const SoError * error, void * closure);
  std::vector<Message> posted;
  SoErrorCB * previoushandler;
  void * previousclosure;
};

} // namespace orvane_test

#endif // !ORVANE_TEST_MESSAGECAPTURE_H
