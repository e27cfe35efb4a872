/*
 * Builds escape sequences as bytes appended to strings and sends nothing itself. The enter and
 * leave builders read the same capability flags, so leaving undoes just the modes that entering
 * set.
 */
#include "pure/terminal_sequences.h"

namespace host {

void AppendDecimal(std::string& out, int value) {
  char digits[12];
  // WriteDecimal adds no terminating zero, so its returned count bounds the append.
  out.append(digits, static_cast<std::size_t>(WriteDecimal(digits, value)));
}

void AppendCsi(std::string& out, int parameter, char final, bool spellOne) {
  out += "\x1b[";
  if (parameter != 1 || spellOne) AppendDecimal(out, parameter);
  out += final;
}

void AppendCursorPosition(std::string& out, int row, int column) {
  out += "\x1b[";
  // Row 1 is still spelled out when a column follows: (0, 5) gives ESC [1;6H, the six bytes
  // CursorPositionLength counts.
  if (row > 0 || column > 0) AppendDecimal(out, row + 1);
  if (column > 0) {
    out += ';';
    AppendDecimal(out, column + 1);
  }
  out += 'H';
}

void AppendScrollRegion(std::string& out, int top, int bottom) {
  out += "\x1b[";
  if (top > 0) AppendDecimal(out, top + 1);
  out += ';';
  AppendDecimal(out, bottom + 1);
  out += 'r';
}

// A terminal without cursor addressing gets text alone: none of these.

std::string EnterScreenSequence(const TerminalFeatures& caps) {
  std::string bytes;
  if (!caps.cursorAddressing) return bytes;
  if (caps.alternateScreen) bytes += AlternateScreenOn;
  if (caps.autowrapControl) bytes += AutowrapOff;
  bytes += ResetColours;
  // Colours are reset first because many terminals fill erased cells with the current background.
  bytes += EraseScreen;
  return bytes;
}

std::string LeaveLineSequence(const TerminalFeatures& caps) {
  std::string bytes;
  if (!caps.cursorAddressing) return bytes;
  bytes += SyncEnd;
  bytes += ResetColours;
  if (caps.hideCursor) bytes += ShowCursor;
  return bytes;
}

std::string LeaveScreenSequence(const TerminalFeatures& caps) {
  std::string bytes = LeaveLineSequence(caps);
  if (!caps.cursorAddressing) return bytes;
  if (caps.autowrapControl) bytes += AutowrapOn;
  // Comes last, so the resets before it still act on the alternate screen.
  if (caps.alternateScreen) bytes += AlternateScreenOff;
  return bytes;
}

}  // namespace host
