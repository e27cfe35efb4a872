#pragma once
// Rows and cells that moved between what the terminal shows and the model: the bytes that
// scroll a block of rows or shift cells along a row on the terminal, and the same moves made on
// the record of what it shows. Pure: no I/O.
#include <array>
#include <cstdint>
#include <string>

#include "pure/render_target.h"

namespace host {

// Rows [top, bottom] of the terminal scrolled by `lines`: up (row top + lines comes to row top)
// where positive, down where negative; 0 is no scroll. The rows a scroll empties come in blank.
struct RowScroll {
  int top = 0, bottom = -1, lines = 0;
  bool operator==(const RowScroll&) const = default;
};

// What the eye sees in each row, as a fingerprint (equal rows look the same), the weight of
// drawing the row again (its cells with ink count most) and the bytes of its glyphs with ink;
// and in each visible cell, as a key of its glyph's kind and the attribute bits that show (equal
// keys look the same).
struct RowLooks {
  std::array<std::uint64_t, ScreenRows> print{};
  std::array<int, ScreenRows> weight{};
  std::array<int, ScreenRows> inkBytes{};
  std::array<std::array<std::uint16_t, ScreenColumns>, ScreenRows> cells{};
};

// Whether the terminal can scroll rows at all: only on its alternate screen (a scroll of the
// normal screen would push the user's text into the scrollback), with a scrolling region and
// index forms, or with insert and delete line.
bool CanScrollRows(const TerminalFeatures& caps);

// Appends the fewest bytes of the forms the terminal has (CanScrollRows) that scroll as `scroll`
// says on a terminal of `terminalRows` rows; a scrolling region set is reset before it returns.
// Returns the row where the cursor is left, in column 0, or -1 where that is unknown.
int AppendRowScroll(const RowScroll& scroll, const TerminalFeatures& caps, int terminalRows,
                    std::string& out);

// Cells that moved along row `row`: the cells [left, right] (after any row scroll) move by
// `columns`, right where positive. The first step shifts the rest of the row with them (insert
// characters at `left`, or delete them before it); where `restore`, a second step brings the
// cells after the block back into place.
struct CellShift {
  int row = 0, left = 0, right = -1, columns = 0;
  bool restore = false;
  bool operator==(const CellShift&) const = default;
};

// Whether the terminal can shift cells along a row both ways: only on its alternate screen,
// with insert and delete character in one form or the other.
bool CanShiftCells(const TerminalFeatures& caps);

// The bytes of inserting (or deleting) `count` characters at the cursor by the shortest form the
// terminal has; -1 where it has none.
int CharacterShiftLength(int count, bool insert, const TerminalFeatures& caps);
void AppendCharacterShift(int count, bool insert, const TerminalFeatures& caps, std::string& out);

// The steps of `shift` in order: at column `at`, `count` characters inserted or deleted; the
// second only where the shift restores.
struct CharacterStep {
  int at, count;
  bool insert;
};
int CellShiftSteps(const CellShift& shift, CharacterStep* steps);

// Shifts the cells of an 80-cell row as `step` does on the terminal; returns the first of the
// `step.count` cells it brought in, which keep their old cells.
int ShiftCells(std::uint8_t* row, const CharacterStep& step);
// The same for a row of 80 values, one a cell (the looks of a row's cells).
int ShiftCells(std::uint16_t* row, const CharacterStep& step);

// Moves the rows of a 25-row cell array as `scroll` moves them on the terminal; returns the
// first of the rows it emptied (the count is the scroll's lines), which keep their old cells.
int ShiftRows(std::uint8_t* cells, const RowScroll& scroll);

}  // namespace host
