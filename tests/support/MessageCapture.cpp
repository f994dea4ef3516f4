#include "MessageCapture.h"

#include "headless/HeadlessGLContext.h"

#include <cstring>

namespace orvane_test {

namespace {

const char *
severity_name(SoDebugError::Severity severity)
{
  switch (severity) {
  case SoDebugError::ERROR: return "error";
  case SoDebugError::WARNING: return "warning";
  case SoDebugError::INFO: return "info";
  }
  return "?";
}

} // namespace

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
  // SoDebugError::getDebugString() is "Coin <severity> in <source>(): <text>"
  // with a trailing newline; keep only the text.
  std::string full = debugerror->getDebugString().getString();
  if (orvane::HeadlessGLContext::isGLXNoise(full.c_str())) return;
  std::string source;
  std::string text = full;
  const std::string::size_type in = full.find(" in ");
  const std::string::size_type colon = full.find("(): ");
  if (in != std::string::npos && colon != std::string::npos && colon > in) {
    source = full.substr(in + 4, colon - (in + 4));
    text = full.substr(colon + 4);
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  self->posted.push_back(Message{ debugerror->getSeverity(), source, text });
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
    out += std::string(severity_name(m.severity)) + " [" + m.source + "] " + m.text + "\n";
  }
  return out;
}

} // namespace orvane_test
