#pragma once
// Every escape sequence the terminal is sent, in one place, apart from colours (pure/colours.h
// builds those from the same decimal writer): the modes, each paired with its plain inverse, the
// cursor moves, erases and scrolls, with the length in bytes of each, by which they are priced.
// ECMA-48 and DEC forms.
#include <string>
#include <string_view>

#include "pure/render_target.h"

namespace host {

inline constexpr std::string_view SyncBegin = "\x1b[?2026h";  // synchronized output: hold
inline constexpr std::string_view SyncEnd = "\x1b[?2026l";    // ... and show what was held
inline constexpr std::string_view ShowCursor = "\x1b[?25h";
inline constexpr std::string_view HideCursor = "\x1b[?25l";
inline constexpr std::string_view ResetColours = "\x1b[0m";
inline constexpr std::string_view AlternateScreenOn = "\x1b[?1049h";
inline constexpr std::string_view AlternateScreenOff = "\x1b[?1049l";
inline constexpr std::string_view AutowrapOff = "\x1b[?7l";
inline constexpr std::string_view AutowrapOn = "\x1b[?7h";
inline constexpr std::string_view EraseScreen = "\x1b[2J";
inline constexpr std::string_view EraseLine = "\x1b[K";          // EL: to the end of the line
inline constexpr std::string_view EraseBelow = "\x1b[J";         // ED: to the end of the screen
inline constexpr std::string_view ResetScrollRegion = "\x1b[r";  // DECSTBM: the whole screen
inline constexpr std::string_view ReverseIndex = "\x1bM";        // RI

// Writes the decimal digits of `value` (0 or more) at `to`; returns how many. Usable in constant
// expressions, so that tables of sequences are built from the same writer.
constexpr int WriteDecimal(char* to, int value) {
  char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  for (int i = 0; i < count; ++i) to[i] = digits[count - 1 - i];
  return count;
}

constexpr int DecimalLength(int value) {
  if (value < 10) return 1;  // the numbers of a screen's rows and columns, most often
  if (value < 100) return 2;
  int length = 3;
  for (value /= 1000; value > 0; value /= 10) ++length;
  return length;
}

void AppendDecimal(std::string& out, int value);

// CSI n final. The parameter is left out where it is 1, the default, unless `spellOne` (the
// counted forms some entries give, il and dl, are sent with it).
void AppendCsi(std::string& out, int parameter, char final, bool spellOne = false);
constexpr int CsiLength(int parameter, bool spellOne = false) {
  return parameter == 1 && !spellOne ? 3 : 3 + DecimalLength(parameter);
}

// CUP to the 0-based (row, column); parameters that are 1 are left out.
void AppendCursorPosition(std::string& out, int row, int column);
constexpr int CursorPositionLength(int row, int column) {
  if (row == 0 && column == 0) return 3;
  return 3 + DecimalLength(row + 1) + (column > 0 ? 1 + DecimalLength(column + 1) : 0);
}

// DECSTBM: the scrolling region from 0-based row `top` to `bottom`.
void AppendScrollRegion(std::string& out, int top, int bottom);

// Switches to mirroring the whole screen: the alternate screen and autowrap off where the
// terminal has them, then colours reset and a cleared screen to draw afresh.
std::string EnterScreenSequence(const TerminalFeatures& caps);
// Leaves line mode: ends a synchronized update, resets the colours, shows the cursor where it
// can be hidden.
std::string LeaveLineSequence(const TerminalFeatures& caps);
// Leaves screen mode: as line mode, then autowrap on and the normal screen back, each only
// where EnterScreenSequence changed it.
std::string LeaveScreenSequence(const TerminalFeatures& caps);

}  // namespace host
