#pragma once
// A frame as ANSI text (CP437 glyphs in UTF-8 with SGR colours) or as plain UTF-8 text: bytes
// in, bytes out. Every row ends with a line feed; in ANSI the colours are reset before it, so
// that a pager or the next program's output starts in the terminal's own colours.
#include <cstdint>
#include <span>
#include <string>

#include "pure/terminal_traits.h"

namespace exporter {

using FrameBytes = std::span<const std::uint8_t, host::ScreenBytes>;

// Separates two frames in the text formats: a form feed at the start of every frame but the
// first, as a pager or a printer knows it.
inline constexpr char FrameSeparator = '\f';

// Appends the frame's 25 rows in the colours of `mode` (TrueColour, Palette256 or Ansi16).
// With `ice` bit 7 selects the bright backgrounds; without it, it blinks (SGR 5).
void AppendAnsiFrame(std::string& out, FrameBytes frame, host::ColourMode mode, bool ice);

// Appends the frame's 25 rows of glyphs, trailing blanks kept.
void AppendTextFrame(std::string& out, FrameBytes frame);

}  // namespace exporter
