#pragma once
// Attribute bytes (bits 0-3 foreground, 4-6 background, 7 blink) turned into SGR sequences.
#include <cstdint>
#include <string>
#include <string_view>

#include "pure/render_target.h"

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

enum class ColourLayer { Foreground, Background };

// The SGR parameters that select VGA colour `vga` (0-15) in `mode`: "38;2;170;85;0",
// "48;5;19", "93", "104". A background 8-15 is a bright background (SGR 100-107 in 16 colours),
// which an attribute byte selects only where bit 7 is not blink. With 8 colours a colour's
// intensity is left out (bold shows it); without colour there is none (empty).
std::string_view ColourParameter(int vga, ColourLayer layer, ColourMode mode);

// An attribute as the terminal is told it may carry this bit above the byte: the background is
// the bright colour of bits 4-6 (8-15), which an attribute byte cannot say. It is sent only where
// the terminal has the 16 backgrounds (not on an 8-colour terminal, nor without colour).
inline constexpr int BrightBackground = 0x100;

// The attribute a full block that does not blink is sent in: its background equal to its
// foreground (the bright backgrounds as their base colour on an 8-colour terminal), so that the
// seams terminal fonts leave between cells show the block's own colour; blink off.
int SolidBlockAttribute(std::uint8_t attribute, ColourMode mode);

// No attribute is known to be in force on the terminal.
inline constexpr int UnknownAttribute = -1;
// The terminal's default colours are in force (SGR 0).
inline constexpr int DefaultColours = -2;

// A terminal without colour shows an attribute as a PC monochrome monitor would, in bits of its
// own: bold for a bright foreground, reverse video where the background is lighter than the
// foreground (grey levels as the VGA sums them: 30% red, 59% green, 11% blue), underline for
// foreground 1 on background 0 (the monochrome adapter's underline, bright at 9), and blink.
inline constexpr int MonochromeBold = 0x08;
inline constexpr int MonochromeReverse = 0x10;
inline constexpr int MonochromeUnderline = 0x20;  // shows on a blank too, as the reverse does
inline constexpr int MonochromeBlink = 0x80;

// The monochrome bits of `attribute`, each only where `caps` has it (bold, rev, smul, blink).
std::uint8_t MonochromeAttribute(std::uint8_t attribute, const TerminalFeatures& caps);

// The attribute bits a terminal in `mode` with `caps` shows: the colours it has (on an 8-colour
// terminal the intensity bit only where it has bold), and blink only where it has blink; without
// colour, the monochrome bits it has.
int VisibleAttributeBits(ColourMode mode, const TerminalFeatures& caps);

// The foreground bits that select a colour parameter: all four, or the base three where
// intensity is drawn as bold.
int ForegroundColourBits(ColourMode mode);

// Appends the SGR sequence that changes the terminal from attribute `from` (an attribute byte,
// perhaps with BrightBackground, UnknownAttribute or DefaultColours) to attribute `to` (an
// attribute byte, perhaps with BrightBackground), sending only the parts that change and
// that the terminal shows: SGR 1/22 for the bright foregrounds of the 8 colours, SGR 5/25 only
// where the terminal blinks. Where a reset (SGR 0) and the whole attribute is shorter than the
// parts that change, that is sent instead. Without colour, `from` and `to` are monochrome bits
// (MonochromeAttribute), turned on by SGR 1, 4, 5 and 7 and off only by a reset: a vt100 knows
// no SGR 22, 24, 25 or 27.
void AppendAttributeChange(std::string& out, int from, int to, ColourMode mode,
                           const TerminalFeatures& caps);

// The bytes AppendAttributeChange would append.
int AttributeChangeLength(int from, int to, ColourMode mode, const TerminalFeatures& caps);

}  // namespace host
