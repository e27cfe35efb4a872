#pragma once
// The escape sequences that set and reset the terminal's modes, in one place: the renderer
// wraps its updates in them, the view switches to and from mirroring the whole screen with
// them. ECMA-48 and DEC private modes, each paired with its plain inverse.
#include <string>
#include <string_view>

#include "pure/terminal_traits.h"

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

// Switches to mirroring the whole screen: the alternate screen and autowrap off where the
// terminal has them, then colours reset and a cleared screen to draw afresh.
std::string EnterScreenSequence(const TerminalCapabilities& caps);
// Leaves line mode: ends a synchronized update, resets the colours, shows the cursor where it
// can be hidden.
std::string LeaveLineSequence(const TerminalCapabilities& caps);
// Leaves screen mode: as line mode, then autowrap on and the normal screen back, each only
// where EnterScreenSequence changed it.
std::string LeaveScreenSequence(const TerminalCapabilities& caps);

}  // namespace host
