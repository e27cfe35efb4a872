#pragma once
// Rows that moved between what the terminal shows and the model: the block of them that a
// scroll brings back into place, and the bytes that scroll it on the terminal. Pure: no I/O.
#include <array>
#include <cstdint>
#include <string>

#include "pure/terminal_traits.h"

namespace host {

// Rows [top, bottom] of the terminal scrolled by `lines`: up (row top + lines comes to row top)
// where positive, down where negative; 0 is no scroll. The rows a scroll empties come in blank.
struct RowScroll {
  int top = 0, bottom = -1, lines = 0;
  bool operator==(const RowScroll&) const = default;
};

// What the eye sees in each row, as a fingerprint (equal rows look the same), and the weight of
// drawing the row again (its cells with ink count most).
struct RowLooks {
  std::array<std::uint64_t, ScreenRows> print{};
  std::array<int, ScreenRows> weight{};
};

// Whether the terminal can scroll rows at all: only on its alternate screen (a scroll of the
// normal screen would push the user's text into the scrollback), with a scrolling region and
// index forms, or with insert and delete line.
bool CanScrollRows(const TerminalCapabilities& caps);

// The one block scroll over the first `rows` rows that leaves the most weight of `model`'s rows
// already on the terminal (`shown`), less the rows it would move out of place; no scroll where
// none gains.
RowScroll FindRowScroll(const RowLooks& shown, const RowLooks& model, int rows);

// Appends the fewest bytes of the forms the terminal has (CanScrollRows) that scroll as `scroll`
// says on a terminal of `terminalRows` rows; a scrolling region set is reset before it returns.
// Returns the row where the cursor is left, in column 0, or -1 where that is unknown.
int AppendRowScroll(const RowScroll& scroll, const TerminalCapabilities& caps, int terminalRows,
                    std::string& out);

// Moves the rows of a 25-row cell array as `scroll` moves them on the terminal; returns the
// first of the rows it emptied (the count is the scroll's lines), which keep their old cells.
int ShiftRows(std::uint8_t* cells, const RowScroll& scroll);

}  // namespace host
