#include "pure/terminal_sequences.h"

namespace host {

// A terminal without cursor addressing gets text alone: none of these.

std::string EnterScreenSequence(const TerminalCapabilities& caps) {
  std::string bytes;
  if (!caps.cursorAddressing) return bytes;
  if (caps.alternateScreen) bytes += AlternateScreenOn;
  if (caps.autowrapControl) bytes += AutowrapOff;
  bytes += ResetColours;
  bytes += EraseScreen;
  return bytes;
}

std::string LeaveLineSequence(const TerminalCapabilities& caps) {
  std::string bytes;
  if (!caps.cursorAddressing) return bytes;
  bytes += SyncEnd;
  bytes += ResetColours;
  if (caps.hideCursor) bytes += ShowCursor;
  return bytes;
}

std::string LeaveScreenSequence(const TerminalCapabilities& caps) {
  std::string bytes = LeaveLineSequence(caps);
  if (!caps.cursorAddressing) return bytes;
  if (caps.autowrapControl) bytes += AutowrapOn;
  if (caps.alternateScreen) bytes += AlternateScreenOff;
  return bytes;
}

}  // namespace host
