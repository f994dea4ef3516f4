/*
 * Takes the place of SoDebugError's handler on construction and puts the previous handler and its
 * closure back on destruction. In between, Coin calls the static handler with this object as
 * closure; it parses a post and appends it, and passes nothing on to the previous handler.
 * Captures can nest, but must be destroyed in the reverse order of their creation.
 */
#include "MessageCapture.h"

#include "headless/HeadlessGLContext.h"
#include "messages/CoinMessage.h"

namespace orvane_test {

MessageCapture::MessageCapture(void)
  : previoushandler(SoDebugError::getHandlerCallback()),
    previousclosure(SoDebugError::getHandlerData())
{
  SoDebugError::setHandlerCallback(MessageCapture::handler, this);
}

MessageCapture::~MessageCapture()
{
  SoDebugError::setHandlerCallback(this->previoushandler, this->previousclosure);
}

void
MessageCapture::handler(const SoError * error, void * closure)
{
  MessageCapture * self = static_cast<MessageCapture *>(closure);
  const SoDebugError * debugerror = static_cast<const SoDebugError *>(error);
  if (orvane::HeadlessGLContext::isGLXNoise(debugerror->getDebugString().getString())) return;
  self->posted.push_back(orvane::parseCoinMessage(*debugerror));
}

size_t
MessageCapture::count(SoDebugError::Severity severity) const
{
  size_t n = 0;
  for (const Message & m : this->posted) if (m.severity == severity) n++;
  return n;
}

bool
MessageCapture::contains(SoDebugError::Severity severity, const std::string & source,
                         const std::string & text) const
{
  for (const Message & m : this->posted) {
    // One post must meet all three conditions; source is matched whole, text anywhere in the
    // message.
    if (m.severity == severity && m.source == source &&
        m.text.find(text) != std::string::npos) return true;
  }
  return false;
}

std::string
MessageCapture::dump(void) const
{
  std::string out;
  for (const Message & m : this->posted) {
    out += std::string(orvane::severityName(m.severity)) + " [" + m.source + "] " + m.text + "\n";
  }
  return out;
}

} // namespace orvane_test
