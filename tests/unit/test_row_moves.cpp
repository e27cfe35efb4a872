// Finding the block of rows that moved, from the rows' fingerprints alone.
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

using host::RowLooks;
using host::RowScroll;

// Rows written as letters: equal letters are rows that look the same; each weighs 40.
RowLooks Looks(const std::string& rows) {
  RowLooks looks;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    looks.print[r] = static_cast<std::uint64_t>(rows[r]);
    looks.weight[r] = 40;
  }
  return looks;
}

struct FindCase {
  const char* what;
  std::string shown, model;
  RowScroll expected;
};

const FindCase FindCases[] = {
    {"nothing moved", "abcdefgh", "abcdefgh", {}},
    {"nothing the terminal has", "abcdefgh", "stuvwxyz", {}},
    {"one line up below a title", "Tabcdefs", "Tbcdefxs", {1, 6, 1}},
    {"three lines down to the bottom", "abcdefgh", "xyzabcde", {0, 7, -3}},
    {"the whole screen up", "abcdefgh", "bcdefghx", {0, 7, 1}},
    // A row edited inside the block does not split it: it is drawn after the scroll.
    {"an edited row inside", "Tabcdefghs", "TbcdXfghys", {1, 8, 1}},
    // Rows in place outside the block stay out of it.
    {"a block between rows in place", "abcdefgh", "abdefxgh", {2, 5, 1}},
    {"two rows at the bottom", "abcdefgh", "abcdeghx", {5, 7, 1}},
};

TEST(FindRowScroll, FindsTheBlockThatGainsMost) {
  for (const FindCase& c : FindCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(host::FindRowScroll(Looks(c.shown), Looks(c.model), static_cast<int>(c.shown.size())),
              c.expected);
  }
}

TEST(FindRowScroll, LightRowsGainTooLittleToScroll) {
  RowLooks shown = Looks("abcdefgh"), model = Looks("bcdefghx");
  for (int r = 0; r < 8; ++r) shown.weight[r] = model.weight[r] = 1;  // blank rows, nearly
  EXPECT_EQ(host::FindRowScroll(shown, model, 8), RowScroll{});
}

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
