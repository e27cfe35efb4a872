#pragma once
// A frame as ANSI text (CP437 glyphs in UTF-8 with SGR colours) or as plain UTF-8 text: bytes
// in, bytes out. Every row ends with a line feed; in ANSI the colours are reset before it, so
// that a pager or the next program's output starts in the terminal's own colours.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "pure/render_target.h"

namespace exporter {

using FrameBytes = std::span<const std::uint8_t, host::ScreenBytes>;

// Separates two frames in the text formats: an empty line before every frame but the first. A
// pager shows it as a line of its own, so that every row of every frame keeps its 80 cells (a
// form feed would be drawn as "^L" in front of the next frame's first row).
inline constexpr std::string_view FrameSeparator = "\n";

// How ANSI text shows the attributes: in the colours of `mode`; with 8 colours or none, in the
// parts of `caps` the terminal has (bold, blink, underline, reverse), as the viewer shows them.
// With `ice` bit 7 selects the bright backgrounds; without it, it blinks (SGR 5).
struct AnsiStyle {
  host::ColourMode mode = host::ColourMode::TrueColour;
  host::TerminalFeatures caps;
  bool ice = false;
};

// Appends the frame's 25 rows in `style`.
void AppendAnsiFrame(std::string& out, FrameBytes frame, const AnsiStyle& style);

// Appends the frame's 25 rows of glyphs, trailing blanks kept.
void AppendTextFrame(std::string& out, FrameBytes frame);

}  // namespace exporter
