#ifndef ORVANE_COINMESSAGE_H
#define ORVANE_COINMESSAGE_H

// The parts of a message posted through SoDebugError. Coin hands the
// handler only its formatted text, "Coin <severity> in <source>(): <text>",
// so the source and the text are read back from that.

#include <string>

#include <Inventor/errors/SoDebugError.h>

namespace orvane {

struct CoinMessage {
  SoDebugError::Severity severity;
  // Empty when the text does not follow Coin's form; text is then all.
  std::string source;
  // Without the trailing newline and blanks.
  std::string text;
};

CoinMessage parseCoinMessage(const SoDebugError & error);
CoinMessage parseCoinMessage(SoDebugError::Severity severity, const std::string & full);

// "error", "warning" or "info".
const char * severityName(SoDebugError::Severity severity);

} // namespace orvane

#endif // !ORVANE_COINMESSAGE_H
