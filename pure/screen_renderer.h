#pragma once
// Turns the video memory model into terminal bytes. Pure: no I/O, the caller writes `out`.
#include <array>
#include <cstdint>
#include <string>

#include "pure/colours.h"
#include "pure/line_renderer.h"
#include "pure/render_target.h"
#include "pure/row_moves.h"

namespace host {

// What the terminal shows while it mirrors the whole screen (alternate screen, autowrap off).
struct ShownCells {
  // As sent: a cell may hold another attribute than the model's where the difference does not
  // show, and an erased cell holds a space in the attribute of the erase.
  std::array<std::uint8_t, ScreenBytes> cells{};
  bool valid = false;                // false: the terminal's content is unknown, draw every cell
  int attribute = UnknownAttribute;  // attribute in force on the terminal
  int cursorRow = -1;                // terminal cursor, 0-based; -1 unknown
  int cursorColumn = -1;
  bool cursorVisible = true;  // as last sent; unknown after invalidation
};

// The record of the terminal kept from one update to the next: what it shows and, where
// `looksKnown`, what the eye sees in its rows and cells (kept where the terminal can move rows or
// cells, so that finding what moved looks only at changed rows). An update notes the model's
// looks in the other of the two and takes them as the terminal's: none is copied.
struct ShownScreen : ShownCells {
  std::array<RowLooks, 2> looks{};
  int shownLooks = 0;  // which of `looks` the terminal shows
  bool looksKnown = false;
  const RowLooks& Looks() const { return looks[shownLooks]; }
  RowLooks& Looks() { return looks[shownLooks]; }
  RowLooks& NextLooks() { return looks[1 - shownLooks]; }
};

// Appends the bytes that bring the terminal from `shown` to `model` (ScreenBytes bytes) with the
// model's cursor at (cursorRow, cursorColumn), 0-based; a cursor off the 80x25 screen is hidden
// where the terminal can hide it. Only cells that look different are sent (a blank's foreground
// and blink and colours the terminal lacks do not show; a background always does), each run
// by the shortest of the forms traits.caps allows; the whole update is wrapped in synchronized
// output (DEC 2026). On the alternate screen blocks of rows that moved are scrolled back into
// place, cells that moved along their rows shifted back, and a blank end of the screen erased at
// once, where an estimate of the bytes says that clearly saves; the update is then drawn once.
// Appends nothing when nothing
// differs. Cells outside traits.width x traits.height are not drawn, nor the bottom-right glyph
// on a terminal that would scroll on it. Updates `shown` to what was sent.
void RenderScreenUpdate(ShownScreen& shown, const std::uint8_t* model, int cursorRow,
                        int cursorColumn, const RenderTarget& traits, std::string& out);

}  // namespace host
