/*
 * Drives the console writer and compares the screen model it leaves: cells, cursor, the queue of
 * finished rows and bells, and the mark for a changed cursor row. A test places the cursor,
 * writes, then reads the state back through the fixture's helpers. The model and ConsoleAttribute
 * are global, so tests that loop over a table call SetUp again for each entry. The later tests
 * cover writes repeated at one place, which must leave the same model as writing their bytes
 * afresh.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/console_output.h"
#include "pure/video_memory.h"

using namespace runtime;

namespace {

// Rows and columns count from 0 here. A cell takes two bytes, character then attribute, with 80
// cells to a row, so row 1, column 2 has its character at byte 164 and its attribute at 165.
class ConsoleOutput : public testing::Test {
 protected:
  void SetUp() override {
    host::ResetVideoModel();
    ConsoleAttribute = 0x1E;
  }
  static std::string RowText(int row, int columns = 80) {
    std::string text;
    for (int c = 0; c < columns; ++c) text += static_cast<char>(ScreenBuffer[(row * 80 + c) * 2]);
    return text;
  }
  static std::uint8_t AttributeAt(int row, int column) {
    return ScreenBuffer[(row * 80 + column) * 2 + 1];
  }
  // Widens the cursor's bytes to int, so a failed expectation prints numbers instead of
  // characters.
  static void Cursor(int& row, int& column) {
    std::uint8_t r, c;
    host::ReadCursor(r, c);
    row = r;
    column = c;
  }
};

TEST_F(ConsoleOutput, BytesAgainstModelAndCursor) {
  struct Case {
    const char* name;
    std::string bytes;
    int startRow, startColumn;
    std::string expectedRowText;  // first 6 cells of the start row
    int row, column;
  };
  // Strings holding a NUL carry an explicit length, since a plain literal would end at the first
  // one. In the line feed case, C lands at row 6, column 2, below the end of AB, and leaves the
  // cursor at column 3.
  const Case cases[] = {
      {"plain text", "AB", 0, 0, "AB    ", 0, 2},
      {"backspace erases nothing", "AB\b", 0, 0, "AB    ", 0, 1},
      {"backspace at column 0", "\bA", 3, 0, "A     ", 3, 1},
      {"carriage return", "ABC\rx", 2, 0, "xBC   ", 2, 1},
      {"bell moves nothing", "A\aB", 0, 0, "AB    ", 0, 2},
      {"line feed keeps the column", "AB\nC", 5, 0, "AB    ", 6, 3},
      {"control bytes are characters", std::string("\0\x1b\x9b", 3), 0, 0,
       std::string("\0\x1b\x9b   ", 6), 0, 3},
      {"mid-screen start", "Z", 10, 4, "    Z ", 10, 5},
  };
  for (const Case& c : cases) {
    SetUp();
    host::SetCursor(static_cast<std::uint8_t>(c.startRow),
                    static_cast<std::uint8_t>(c.startColumn));
    PutConsoleBytes(c.bytes);
    EXPECT_EQ(RowText(c.startRow, 6), c.expectedRowText) << c.name;
    int row, column;
    Cursor(row, column);
    EXPECT_EQ(row, c.row) << c.name;
    EXPECT_EQ(column, c.column) << c.name;
    // Only the mid-screen case expects a leading space; its one written cell is at column 4. The
    // others have a written cell at column 0.
    EXPECT_EQ(AttributeAt(c.startRow, c.expectedRowText[0] == ' ' ? 4 : 0), 0x1E) << c.name;
  }
}

// The 80th character already wraps the cursor to row 1, column 0. CR changes nothing there and LF
// goes on to row 2, which leaves row 1 blank.
TEST_F(ConsoleOutput, EightyCharactersThenCrLfLeaveAnEmptyRow) {
  PutConsoleBytes(std::string(80, 'x') + "\r\n");
  int row, column;
  Cursor(row, column);
  EXPECT_EQ(row, 2);
  EXPECT_EQ(column, 0);
  EXPECT_EQ(RowText(0), std::string(80, 'x'));
  EXPECT_EQ(RowText(1), std::string(80, ' '));
}

TEST_F(ConsoleOutput, LineFeedOnLastRowScrollsInConsoleAttribute) {
  host::SetCursor(1, 0);
  PutConsoleBytes("second");
  host::SetCursor(24, 0);
  PutConsoleBytes("bottom\n");
  int row, column;
  Cursor(row, column);
  // The scroll moves the text up while the cursor keeps its place: still row 24, and column 6
  // after the six letters of "bottom". "second" climbs from row 1 to row 0.
  EXPECT_EQ(row, 24);
  EXPECT_EQ(column, 6);
  EXPECT_EQ(RowText(0, 6), "second");
  EXPECT_EQ(RowText(23, 6), "bottom");
  EXPECT_EQ(RowText(24), std::string(80, ' '));
  EXPECT_EQ(AttributeAt(24, 79), 0x1E);
}

TEST_F(ConsoleOutput, WrapOnLastRowScrolls) {
  host::SetCursor(24, 79);
  PutConsoleBytes("AB");
  int row, column;
  Cursor(row, column);
  EXPECT_EQ(row, 24);
  EXPECT_EQ(column, 1);
  // A fills the last cell of row 24 and the wrap scrolls it up to row 23, before B is put at the
  // start of the new bottom row.
  EXPECT_EQ(ScreenBuffer[(23 * 80 + 79) * 2], 'A');
  EXPECT_EQ(ScreenBuffer[(24 * 80) * 2], 'B');
}

TEST_F(ConsoleOutput, HiddenRowIsInvisibleAndItsLineFeedScrollsTheScreen) {
  host::SetCursor(0, 0);
  PutConsoleBytes("top");
  host::SetCursor(1, 0);
  PutConsoleBytes("next");
  // 4000 bytes are the 25 visible rows of 160 bytes each. Row 25 lies just past them, so writing
  // "^C" there must leave this copy equal to the screen.
  std::uint8_t before[4000];
  std::memcpy(before, ScreenBuffer, sizeof before);
  host::SetCursor(25, 0);
  PutConsoleBytes("^C");
  EXPECT_EQ(std::memcmp(before, ScreenBuffer, sizeof before), 0) << "hidden row touched the screen";
  PutConsoleBytes("\r\n");
  int row, column;
  Cursor(row, column);
  // The line feed scrolls the visible rows, bringing "next" from row 1 to row 0, yet the cursor
  // stays on the hidden row.
  EXPECT_EQ(row, 25);
  EXPECT_EQ(column, 0);
  EXPECT_EQ(RowText(0, 4), "next");
  EXPECT_EQ(RowText(24), std::string(80, ' '));
}

// What the device is told, in order: each finished row with the cursor at its line feed and its
// cells as they were then, and the bells between.
TEST_F(ConsoleOutput, QueuesFinishedRowsAndBellsInOrder) {
  using Kind = host::ConsoleChange::Kind;
  struct Expected {
    Kind kind;
    int row, column;
    std::string text;  // the row's first 80 characters; RowFinished only
  };
  struct Case {
    const char* name;
    std::string bytes;
    int startRow;
    std::vector<Expected> changes;
  };
  const std::string full(80, 'x');
  const std::string blank(80, ' ');
  // The column is the one at the line feed: "ab\nc" reports 2, while a CR before the LF makes it
  // 0. Text after the last line feed, such as the c, is not queued.
  const Case cases[] = {
      {"text alone queues nothing", "abc", 0, {}},
      {"line feed keeps the column",
       "ab\nc",
       3,
       {{Kind::RowFinished, 3, 2, "ab" + blank.substr(2)}}},
      {"bell between rows",
       "a\a\r\nb",
       0,
       {{Kind::Bell, 0, 0, ""}, {Kind::RowFinished, 0, 0, "a" + blank.substr(1)}}},
      // The wrap finishes the row, then CR LF finishes the empty row that follows: on the last
      // row both are taken before their scroll moves them.
      {"wrap and CR LF on the last row",
       full + "\r\n",
       24,
       {{Kind::RowFinished, 24, 0, full}, {Kind::RowFinished, 24, 0, blank}}},
      {"hidden row", "^C\r\n", 25, {{Kind::RowFinished, 25, 0, "^C" + blank.substr(2)}}},
  };
  for (const Case& c : cases) {
    SetUp();
    host::SetCursor(static_cast<std::uint8_t>(c.startRow), 0);
    PutConsoleBytes(c.bytes);
    auto queued = host::QueuedConsoleChanges();
    ASSERT_EQ(queued.size(), c.changes.size()) << c.name;
    for (std::size_t i = 0; i < queued.size(); ++i) {
      const Expected& expected = c.changes[i];
      EXPECT_EQ(queued[i].kind, expected.kind) << c.name << " #" << i;
      // A bell is compared by kind alone; the row, column and text in its table entry are only
      // fillers.
      if (expected.kind != Kind::RowFinished) continue;
      EXPECT_EQ(queued[i].row, expected.row) << c.name << " #" << i;
      EXPECT_EQ(queued[i].column, expected.column) << c.name << " #" << i;
      std::string text;
      for (int column = 0; column < 80; ++column)
        text += static_cast<char>(queued[i].cells[column * 2]);
      EXPECT_EQ(text, expected.text) << c.name << " #" << i;
    }
  }
}

TEST_F(ConsoleOutput, RowChangedMarkLastsUntilTheRowIsFinished) {
  PutConsoleBytes("ab");
  EXPECT_TRUE(host::CursorRowChangedSinceLineFeed());
  PutConsoleBytes("\r");
  EXPECT_TRUE(host::CursorRowChangedSinceLineFeed()) << "a later write changed nothing";
  PutConsoleBytes("\n");
  // The line feed ends the mark, and the CR after it must not set it again, because it changes no
  // cell of the new row.
  EXPECT_FALSE(host::CursorRowChangedSinceLineFeed());
  PutConsoleBytes("\r");  // the blank row stays blank
  EXPECT_FALSE(host::CursorRowChangedSinceLineFeed());
  host::ClearConsoleChanges();
  EXPECT_TRUE(host::QueuedConsoleChanges().empty());
}

TEST_F(ConsoleOutput, IntegersInFewestDigits) {
  // INT32_MIN has no positive counterpart in 32 bits, so negating it before taking digits would
  // overflow.
  const std::pair<std::int32_t, std::string> cases[] = {{0, "0"},
                                                        {7, "7"},
                                                        {-5, "-5"},
                                                        {100, "100"},
                                                        {INT32_MAX, "2147483647"},
                                                        {INT32_MIN, "-2147483648"}};
  for (const auto& [value, text] : cases) {
    SetUp();
    WriteIntegerToConsole(value);
    // Reads one cell more than the number needs; the blank there shows that no further digit or
    // padding was written.
    EXPECT_EQ(RowText(0, static_cast<int>(text.size()) + 1), text + " ");
  }
}

// The progress line's write repeated in place gives the model that writing its bytes again
// gives: only the cursor moves while the text stays short of the row's end; at the row's end it
// wraps (on the bottom row the screen scrolls up once more) every time.
TEST_F(ConsoleOutput, RepeatedIntegerWriteLeavesTheModelOfItsBytes) {
  struct Case {
    const char* name;
    int row, column;
    std::string text;
  };
  // "42% completed." is 14 characters long. From column 65 it ends at 79, short of the wrap; from
  // 66 it reaches 80 and wraps; from 70 on row 24 it wraps after ten characters and scrolls.
  const Case cases[] = {
      {"mid row", 3, 0, "% completed."},
      {"ends one short of the row's end", 3, 66 - 1, "% completed."},
      {"ends at the row's end", 3, 66, "% completed."},
      {"wraps on the bottom row", 24, 70, "% completed."},
      {"on the hidden row", 25, 0, "% completed."},
      {"bell", 0, 0, "\a%"},
      {"line feed on the bottom row", 24, 0, "%\n"},
      {"carriage return", 5, 3, "ab\rc"},
      {"backspace", 5, 3, "ab\b\b"},
  };
  struct Model {
    std::vector<std::uint8_t> memory;
    int row = 0, column = 0;
    bool rowChanged = false;
    bool operator==(const Model&) const = default;
  };
  auto model = [] {
    Model m;
    // Takes 27 rows of 160 bytes, so that the hidden row 25 and the row after it are compared
    // along with the visible screen.
    m.memory.assign(ScreenBuffer, ScreenBuffer + 27 * 160);
    Cursor(m.row, m.column);
    m.rowChanged = host::CursorRowChangedSinceLineFeed();
    return m;
  };
  for (const Case& c : cases) {
    std::vector<Model> written, byBytes;
    for (bool asBytes : {false, true}) {
      SetUp();
      ClearScreen();  // a change of the screen: no earlier write repeats
      // The first write has nothing to repeat; the second and third start from the same cell with
      // the same text and can be taken as repeats. A model is kept after each of them, so a
      // difference shows at the write that made it.
      for (int time = 0; time < 3; ++time) {
        host::SetCursor(static_cast<std::uint8_t>(c.row), static_cast<std::uint8_t>(c.column));
        if (asBytes) {
          bool changed = PutConsoleBytes("42");
          // The text is written on the left of the ||, so it goes out whatever the number's write
          // returned. With the operands swapped, a true result for "42" would skip it.
          if (PutConsoleBytes(c.text) || changed) host::ClearConsoleChanges();  // presented
        } else {
          WriteIntegerAndTextToConsole(42, c.text);
        }
        (asBytes ? byBytes : written).push_back(model());
      }
    }
    for (int time = 0; time < 3; ++time)
      EXPECT_TRUE(written[time] == byBytes[time]) << c.name << ", write " << time + 1;
  }
}

// Between two equal progress writes at one place, whatever changed the screen or the text
// makes the second write its bytes again: it is never taken for a mere cursor move.
TEST_F(ConsoleOutput, RepeatedIntegerWriteSeesWhatChangedInBetween) {
  struct Case {
    const char* name;
    void (*change)(char* text);
  };
  const Case cases[] = {
      {"the model reset", [](char*) { host::ResetVideoModel(); }},
      {"a frame presented",
       [](char*) {
         std::memset(ScreenBuffer, 'x', 4000);
         PresentScreenBuffer();
       }},
      {"the screen scrolled", [](char*) { host::ScrollScreenUp(1, 0x1E); }},
      {"the attribute", [](char*) { ConsoleAttribute = 0x4F; }},
      {"the text in its own buffer", [](char* text) { text[9] = '!'; }},
  };
  for (const Case& c : cases) {
    SetUp();
    // A writable array lets a change alter the text without altering its address. Replacing index
    // 9 turns "completed" into "complet!d", which a comparison of pointers alone would miss.
    char text[] = "% completed and more.";
    host::SetCursor(3, 10);
    WriteIntegerAndTextToConsole(42, text);
    c.change(text);
    // The first write left the cursor 23 columns further on, so it goes back to make both writes
    // start at the same cell.
    host::SetCursor(3, 10);
    WriteIntegerAndTextToConsole(42, text);
    EXPECT_EQ(RowText(3).substr(10, 23), "42" + std::string(text)) << c.name;
    // Compares with the current attribute: 0x4F after the case that changes it, 0x1E otherwise.
    EXPECT_EQ(AttributeAt(3, 10), ConsoleAttribute) << c.name;
  }
}

TEST_F(ConsoleOutput, CursorOperations) {
  // MoveCursor takes column then row, both from 1, so (5, 3) is column 4 in the model. The pairs
  // below lie just outside 1 to 80 and 1 to 25; none names row 3, so a move wrongly made would
  // show in the row.
  MoveCursor(5, 3);
  EXPECT_EQ(GetCursorRow(), 3);
  int row, column;
  Cursor(row, column);
  EXPECT_EQ(column, 4);
  const std::pair<int, int> outside[] = {{0, 1}, {1, 0}, {81, 1}, {1, 26}};
  for (auto [c, r] : outside) {
    MoveCursor(static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(r));
    EXPECT_EQ(GetCursorRow(), 3) << c << "," << r;
  }
  // Here the row comes first and counts from 0: 25 is the hidden row, which GetCursorRow reports
  // as 26.
  SetCursorPosition(25, 0);  // unchecked
  EXPECT_EQ(GetCursorRow(), 26);
}

TEST_F(ConsoleOutput, ClearScreenBlanksInConsoleAttributeAndHomesCursor) {
  PutConsoleBytes("text\r\nmore");
  ClearScreen();
  for (int r = 0; r < 25; ++r) EXPECT_EQ(RowText(r), std::string(80, ' '));
  EXPECT_EQ(AttributeAt(12, 40), 0x1E);
  EXPECT_EQ(GetCursorRow(), 1);
}

}  // namespace
