// Moving the record's rows and cells as the terminal moves its own.
#include "pure/row_moves.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host {
void PrintTo(const RowScroll& scroll, std::ostream* out) {
  *out << "rows " << scroll.top << ".." << scroll.bottom << " by " << scroll.lines;
}
}  // namespace host

namespace {

using host::RowScroll;

// ShiftRows moves the record's rows as the terminal moves its own.
TEST(ShiftRows, MovesRowsAsTheTerminalDoes) {
  std::vector<std::uint8_t> cells(host::ScreenBytes);
  for (int r = 0; r < host::ScreenRows; ++r)
    cells[r * host::RowBytes] = static_cast<std::uint8_t>(r);
  EXPECT_EQ(host::ShiftRows(cells.data(), {2, 10, 3}), 8);
  EXPECT_EQ(cells[2 * host::RowBytes], 5);
  EXPECT_EQ(cells[7 * host::RowBytes], 10);
  EXPECT_EQ(cells[11 * host::RowBytes], 11);
  EXPECT_EQ(host::ShiftRows(cells.data(), {2, 10, -3}), 2);
  EXPECT_EQ(cells[5 * host::RowBytes], 5);
  EXPECT_EQ(cells[10 * host::RowBytes], 10);
}

}  // namespace

namespace {

// ShiftCells and the steps of a shift move a row's cells as insert and delete character do.
TEST(CellShift, StepsMoveTheBlockAndRestoreWhatFollows) {
  struct Case {
    host::CellShift shift;
    const char *before, *after;  // '_' for a cell brought in
  };
  const Case cases[] = {
      {{0, 2, 4, 3, false}, "..ABC.xyz", "..___ABC."},
      {{0, 2, 4, 3, true}, "..ABC.xyz.....", "..___ABCz....."},
      {{0, 5, 7, -3, false}, "..xyzABC.q", "..ABC.q..."},
      {{0, 5, 7, -3, true}, "..xyzABC.q", "..ABC___.q"},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> row(host::RowBytes, '.');
    for (std::size_t i = 0; c.before[i] != 0; ++i) row[i * host::CellBytes] = c.before[i];
    host::CharacterStep steps[2];
    for (int i = 0, count = host::CellShiftSteps(c.shift, steps); i < count; ++i) {
      int blank = host::ShiftCells(row.data(), steps[i]);
      for (int k = 0; k < steps[i].count; ++k) row[(blank + k) * host::CellBytes] = '_';
    }
    std::string got;
    for (std::size_t i = 0; c.after[i] != 0; ++i) got += static_cast<char>(row[i * 2]);
    EXPECT_EQ(got, c.after) << c.before;
  }
}

TEST(CellShift, PricesTheShortestForm) {
  host::TerminalFeatures caps;
  std::string out;
  host::AppendCharacterShift(1, true, caps, out);
  host::AppendCharacterShift(3, false, caps, out);
  EXPECT_EQ(out, "\x1b[@\x1b[3P");
  caps.insertCharacters = false;
  out.clear();
  host::AppendCharacterShift(2, true, caps, out);
  EXPECT_EQ(out, "\x1b[@\x1b[@");
  EXPECT_EQ(host::CharacterShiftLength(2, true, caps), 6);
  caps.insertCharacter = false;
  EXPECT_EQ(host::CharacterShiftLength(2, true, caps), -1);
  EXPECT_FALSE(host::CanShiftCells(caps));
}

}  // namespace
