#pragma once
// Turns the model's current row into terminal bytes while console text is shown in line mode,
// at the terminal's own cursor, and a row into plain text. Pure: no I/O, the caller writes `out`.
#include <array>
#include <cstdint>
#include <string>

#include "pure/colours.h"
#include "pure/render_target.h"

namespace host {

// What the terminal shows on its current line while console text is shown in line mode.
struct ShownLine {
  std::array<std::uint8_t, RowBytes> cells{};  // as the terminal shows them
  int column = 0;                              // terminal cursor column, 0-based
  int attribute = DefaultColours;  // an attribute byte, UnknownAttribute or DefaultColours
};

// Resets `line` to a blank line (spaces in `consoleAttribute`) with the cursor at column 0.
void ResetShownLine(ShownLine& line, std::uint8_t consoleAttribute);

// Appends the bytes that bring the terminal's current line from `line` to `modelRow`
// (RowBytes bytes), then the cursor to `cursorColumn`. Cells in `consoleAttribute` are drawn in
// the terminal's default colours, others in their own. Movement is relative to the line (CR and
// cursor forward/back); nothing is appended when the line and cursor already match.
void RenderLineUpdate(ShownLine& line, const std::uint8_t* modelRow, int cursorColumn,
                      std::uint8_t consoleAttribute, const RenderTarget& traits, std::string& out);

// Appends `modelRow` as one line of plain text: glyphs with trailing blanks dropped, then "\n".
void AppendPlainLine(const std::uint8_t* modelRow, GlyphSet glyphs, std::string& out);

}  // namespace host
