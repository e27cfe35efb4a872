// The cursor's moves: the shortest bytes of the forms a terminal has, and that they land where
// they are priced to.
#include "pure/cursor_moves.h"

#include <gtest/gtest.h>

#include <string>

#include "pure/terminal_sequences.h"

namespace {

using host::TerminalFeatures;

// Turns off only the two absolute moves within a row or column; the other features keep their
// defaults.
TerminalFeatures WithoutAddressing() {
  TerminalFeatures caps;
  caps.columnAddress = false;
  caps.rowAddress = false;
  return caps;
}

// Positions count from 0, with -1 for an unknown starting row or column. The parameters in the
// expected bytes count from 1, so row 4, column 9 is sent as 5;10.
struct MoveCase {
  const char* what;
  int fromRow, fromColumn, row, column;
  bool addressing;  // HPA and VPA
  std::string expected;
};

// The choices follow from byte counts. Five back spaces would take 5 bytes against 4 for CUB,
// while two take only 2. Three rows down to column 0 costs 4 bytes either as CR and three line
// feeds or as CUP, and CUP wins the tie. Seven rows up is also a tie at 4 bytes, between CUU and
// VPA, and goes to CUU; eighteen rows up needs 5 bytes as CUU, so VPA wins.
const MoveCase MoveCases[] = {
    {"unknown position: CUP", -1, -1, 4, 9, true, "\x1b[5;10H"},
    {"home leaves both parameters out", -1, -1, 0, 0, true, "\x1b[H"},
    {"column 0 leaves the column out", -1, -1, 11, 0, true, "\x1b[12H"},
    {"one to the right", 3, 5, 3, 6, true, "\x1b[C"},
    {"twelve to the right", 3, 5, 3, 17, true, "\x1b[12C"},
    {"two back: back spaces", 3, 5, 3, 3, true, "\b\b"},
    {"five back: CUB, not back spaces", 3, 9, 3, 4, true, "\x1b[5D"},
    {"to column 0: CR", 3, 50, 3, 0, true, "\r"},
    {"to a far column: HPA", 3, 70, 3, 2, true, "\x1b[3G"},
    {"to a far column without HPA: CR then CUF", 3, 70, 3, 1, false, "\r\x1b[C"},
    {"unknown column: HPA", 3, -1, 3, 40, true, "\x1b[41G"},
    {"unknown column without HPA: CR then CUF", 3, -1, 3, 40, false, "\r\x1b[40C"},
    {"one row down to its start: CR LF", 3, 50, 4, 0, true, "\r\n"},
    {"two rows down: line feeds", 3, 50, 5, 0, true, "\r\n\n"},
    {"three rows down: CUP on the tie", 3, 50, 6, 0, true, "\x1b[7H"},
    {"four rows down: CUD", 3, 5, 7, 5, true, "\x1b[4B"},
    {"rows up, same column: CUU", 9, 7, 2, 7, true, "\x1b[7A"},
    {"far up, far left: CUP", 20, 70, 2, 5, true, "\x1b[3;6H"},
    {"same column, far row: VPA", 20, 7, 2, 7, true, "\x1b[3d"},
};

TEST(CursorMoves, TakeTheShortestFormThereIs) {
  for (const MoveCase& c : MoveCases) {
    TerminalFeatures caps = c.addressing ? TerminalFeatures{} : WithoutAddressing();
    host::CursorMove move = host::BestCursorMove(c.fromRow, c.fromColumn, c.row, c.column, caps);
    std::string bytes;
    host::AppendCursorMove(move, c.fromRow, c.fromColumn, c.row, c.column, bytes);
    EXPECT_EQ(bytes, c.expected) << c.what;
    EXPECT_EQ(move.length, static_cast<int>(bytes.size())) << c.what << ": priced as sent";
    EXPECT_EQ(host::CursorMoveLength(c.fromRow, c.fromColumn, c.row, c.column, caps), move.length)
        << c.what;
  }
}

// Every move from every cell of a row and its neighbours, priced as it is sent: the pricing and
// the writer cannot drift apart.
TEST(CursorMoves, PriceEveryMoveAsItIsSent) {
  for (bool addressing : {true, false}) {
    TerminalFeatures caps = addressing ? TerminalFeatures{} : WithoutAddressing();
    // The steps sample the grid rather than visit each cell. Starting at -1 brings in an unknown
    // row, an unknown column and both together.
    for (int fromRow = -1; fromRow < 25; fromRow += 6)
      for (int fromColumn = -1; fromColumn < 80; fromColumn += 3)
        for (int row = 0; row < 25; row += 4)
          for (int column = 0; column < 80; column += 7) {
            host::CursorMove move = host::BestCursorMove(fromRow, fromColumn, row, column, caps);
            std::string bytes;
            host::AppendCursorMove(move, fromRow, fromColumn, row, column, bytes);
            ASSERT_EQ(move.length, static_cast<int>(bytes.size()))
                << fromRow << "," << fromColumn << " to " << row << "," << column;
            // CUP works from any position, known or not, so its length is the upper bound for the
            // chosen move.
            ASSERT_LE(move.length, host::CursorPositionLength(row, column));
          }
  }
}

TEST(TerminalSequences, WriteParametersAsTheDefaultsAllow) {
  // A parameter of 1 is left out unless the last argument asks for it, which is why C goes without
  // and L keeps its 1. Scroll region rows count from 0 and are sent from 1: 3 and 9 become 4;10,
  // and a top row of 0 is left out.
  std::string out;
  host::AppendCsi(out, 1, 'C');
  host::AppendCsi(out, 1, 'L', true);
  host::AppendCsi(out, 120, '@');
  host::AppendScrollRegion(out, 0, 24);
  host::AppendScrollRegion(out, 3, 9);
  EXPECT_EQ(out, "\x1b[C\x1b[1L\x1b[120@\x1b[;25r\x1b[4;10r");
  EXPECT_EQ(host::CsiLength(1), 3);
  EXPECT_EQ(host::CsiLength(1, true), 4);
  EXPECT_EQ(host::CsiLength(1000), 7);
  // The values sit around the points where a digit is added, since the length is 3 bytes plus the
  // digits: 999 takes 6 and 1000 takes 7.
  for (int parameter : {2, 9, 10, 99, 100, 999, 1000, 9999, 10000, 65535, 1 << 20}) {
    std::string sequence;
    host::AppendCsi(sequence, parameter, 'X');
    EXPECT_EQ(host::CsiLength(parameter), static_cast<int>(sequence.size())) << parameter;
  }
}

}  // namespace
