#pragma once
// Attribute bytes (bits 0-3 foreground, 4-6 background, 7 blink) turned into SGR sequences.
#include <cstdint>
#include <string>

#include "platform/terminal_traits.h"

namespace host {

struct Rgb {
  std::uint8_t r, g, b;
};

// The 16 VGA colours, indexed by VGA colour number (bit 0 blue, 1 green, 2 red, 3 intensity).
Rgb VgaColour(int vga);

// The xterm 256-colour index used for VGA colour `vga`.
int Palette256Index(int vga);

// The ANSI colour number (bit 0 red, 1 green, 2 blue) of VGA colour `vga` without intensity.
int AnsiColourNumber(int vga);

// No attribute is known to be in force on the terminal.
inline constexpr int UnknownAttribute = -1;
// The terminal's default colours are in force (SGR 0).
inline constexpr int DefaultColours = -2;

// The attribute bits a terminal in `mode` with `caps` shows: the colours it has (on an 8-colour
// terminal the intensity bit only where it has bold), and blink only where it has blink.
int VisibleAttributeBits(ColourMode mode, const TerminalCapabilities& caps);

// Appends the SGR sequence that changes the terminal from attribute `from` (an attribute byte,
// UnknownAttribute or DefaultColours) to attribute `to`, sending only the parts that change and
// that the terminal shows: no colour without colours, SGR 1/22 for the bright foregrounds of the
// 8 colours, SGR 5/25 only where the terminal blinks. Where a reset (SGR 0) and the whole
// attribute is shorter than the parts that change, that is sent instead.
void AppendAttributeChange(std::string& out, int from, std::uint8_t to, ColourMode mode,
                           const TerminalCapabilities& caps);

// The bytes AppendAttributeChange would append.
int AttributeChangeLength(int from, std::uint8_t to, ColourMode mode,
                          const TerminalCapabilities& caps);

}  // namespace host
