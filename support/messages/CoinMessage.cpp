/*
 * Splits Coin's formatted text back into source and message and names severities; the SoDebugError
 * overload only unwraps its argument for the string one.
 */
#include "messages/CoinMessage.h"

namespace orvane {

CoinMessage
parseCoinMessage(SoDebugError::Severity severity, const std::string & full)
{
  CoinMessage message;
  message.severity = severity;
  message.text = full;
  const std::string::size_type in = full.find(" in ");
  const std::string::size_type colon = full.find("(): ");
  if (in != std::string::npos && colon != std::string::npos && colon > in) {
    // Both markers are 4 characters long: "Coin warning in A::b(): hi" gives source "A::b" and
    // text "hi".
    message.source = full.substr(in + 4, colon - (in + 4));
    message.text = full.substr(colon + 4);
  }
  std::string & text = message.text;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return message;
}

CoinMessage
parseCoinMessage(const SoDebugError & error)
{
  return parseCoinMessage(error.getSeverity(), error.getDebugString().getString());
}

const char *
severityName(SoDebugError::Severity severity)
{
  switch (severity) {
  case SoDebugError::ERROR: return "error";
  case SoDebugError::WARNING: return "warning";
  case SoDebugError::INFO: break;
  }
  // Values outside the enum end here too.
  return "info";
}

} // namespace orvane
