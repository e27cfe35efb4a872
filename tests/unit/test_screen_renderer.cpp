#include "pure/screen_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "pure/colours.h"
#include "pure/glyphs.h"
#include "pure/row_moves.h"
#include "pure/update_plan.h"
#include "tests/support/captured_screens.h"
#include "tests/support/terminal_model.h"

namespace host {
namespace {

#define ESC "\x1b"
#define SYNC_BEGIN ESC "[?2026h"
#define SYNC_END ESC "[?2026l"

using namespace testing_terminal;

struct Setting {
  ColourMode colours;
  GlyphSet glyphs;
  TerminalFeatures caps = {};
};

// Every terminal kind with either glyph set.
std::vector<Setting> EverySetting() {
  std::vector<Setting> settings;
  for (const TerminalKind& kind : TerminalKinds)
    for (GlyphSet glyphs : {GlyphSet::Utf8, GlyphSet::Ascii})
      settings.push_back({kind.colours, glyphs, kind.caps});
  return settings;
}

using Screen = std::array<std::uint8_t, ScreenBytes>;

void Put(std::uint8_t* cells, int index, std::uint8_t ch, std::uint8_t attribute) {
  cells[index * CellBytes] = ch;
  cells[index * CellBytes + 1] = attribute;
}

void FillRandom(Screen& screen, std::mt19937& random) {
  for (int i = 0; i < ScreenRows * ScreenColumns; ++i)
    Put(screen.data(), i, static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()));
}

// Text in runs of one attribute, as real screens have.
void FillRuns(Screen& screen, std::mt19937& random) {
  std::uint8_t attribute = 0x07;
  for (int i = 0; i < ScreenRows * ScreenColumns; ++i) {
    if (random() % 12 == 0) attribute = static_cast<std::uint8_t>(random());
    Put(screen.data(), i, static_cast<std::uint8_t>(' ' + random() % 95), attribute);
  }
}

// Blanks of every kind with a few blocks and letters between, in runs of one attribute: the
// cells whose colours partly do not show, and the runs that erasing can draw.
void FillBlankRuns(Screen& screen, std::mt19937& random) {
  constexpr std::uint8_t Characters[] = {' ', ' ', ' ', 0x00, 0xFF, 0xDB, 0xDB, 'a', 0xC4};
  std::uint8_t attribute = 0x07;
  for (int i = 0; i < ScreenRows * ScreenColumns; ++i) {
    if (random() % 16 == 0) attribute = static_cast<std::uint8_t>(random());
    Put(screen.data(), i, Characters[random() % std::size(Characters)], attribute);
  }
}

// ---- Screen mode ----

// `bytes` with ESC as \e and the other control bytes in hex, for failure messages.
std::string Printable(std::string_view bytes) {
  constexpr char Hex[] = "0123456789abcdef";
  std::string text;
  for (char ch : bytes) {
    auto byte = static_cast<unsigned char>(ch);
    if (byte == 0x1B)
      text += "\\e";
    else if (byte < 0x20)
      text += std::string("\\x") + Hex[byte >> 4] + Hex[byte & 15];
    else
      text += ch;
  }
  return text;
}

// The model, the renderer's record of the terminal, and a terminal fed with what it sends.
class ScreenMirror {
 public:
  explicit ScreenMirror(const RenderTarget& traits)
      : traits_(traits), terminal_(traits, !traits.caps.autowrapControl) {
    terminal_.alternateScreen = traits.caps.alternateScreen;
    model.fill(0);
  }
  ScreenMirror(Setting setting, int width, int height)
      : ScreenMirror(RenderTarget{setting.colours, setting.glyphs, width, height, setting.caps}) {}

  std::string Present() {
    std::string out;
    RenderScreenUpdate(shown_, model.data(), cursorRow, cursorColumn, traits_, out);
    terminal_.Feed(out);
    return out;
  }

  // Presents the model, checks the terminal mirrors it, and that presenting again sends nothing.
  void PresentAndCheck() {
    std::string out = Present();
    if (!out.empty()) {
      EXPECT_TRUE(out.starts_with(SYNC_BEGIN) && out.ends_with(SYNC_END));
    }
    EXPECT_FALSE(terminal_.synchronized);
    EXPECT_FALSE(terminal_.WrapPending());
    EXPECT_TRUE(terminal_.WholeScreenRegion());
    EXPECT_EQ(terminal_.errors, std::vector<std::string>{}) << Printable(out);
    // The renderer's record of the cursor is where the terminal has it, where it claims to know.
    if (shown_.cursorRow >= 0) {
      EXPECT_EQ(terminal_.row, shown_.cursorRow) << Printable(out);
    }
    if (shown_.cursorColumn >= 0) {
      EXPECT_EQ(terminal_.column, shown_.cursorColumn) << Printable(out);
    }
    ExpectMirrored();
    EXPECT_EQ(Present(), "");
  }

  // The terminal's state is unknown, as after a resize; the old record of its cells must not
  // count.
  void Invalidate() {
    ShownScreen unknown;
    unknown.cells = shown_.cells;
    shown_ = unknown;
    terminal_.Scramble();
  }
  const MiniTerminal& terminal() const { return terminal_; }

  Screen model;
  int cursorRow = 0, cursorColumn = 0;

 private:
  void ExpectMirrored() {
    EXPECT_EQ(ScreenMismatch(terminal_, model.data(), traits_), "");
    int rows = std::min(traits_.height, ScreenRows),
        columns = std::min(traits_.width, ScreenColumns);
    bool visible =
        cursorRow >= 0 && cursorRow < rows && cursorColumn >= 0 && cursorColumn < columns;
    // A terminal that cannot hide its cursor is never told to.
    EXPECT_EQ(terminal_.cursorVisible, visible || !traits_.caps.hideCursor);
    if (visible) {
      EXPECT_EQ(terminal_.row, cursorRow);
      EXPECT_EQ(terminal_.column, cursorColumn);
    }
  }

  RenderTarget traits_;
  ShownScreen shown_;
  MiniTerminal terminal_;
};

void ChangeCells(Screen& screen, std::mt19937& random, int count, bool attributeOnly) {
  for (int i = 0; i < count; ++i) {
    int cell = static_cast<int>(random() % (ScreenRows * ScreenColumns));
    int byte = cell * CellBytes + (attributeOnly || random() % 2 ? 1 : 0);
    screen[byte] = static_cast<std::uint8_t>(random());
  }
}

// Rows [top, bottom] of the screen moved by `lines` (up where positive), the rows they leave
// filled by `fill`, as a listing scrolled in a window.
template <typename Fill>
void ScrollBlock(Screen& screen, int top, int bottom, int lines, Fill fill) {
  Screen before = screen;
  for (int row = top; row <= bottom; ++row) {
    int from = row + lines;
    if (from >= top && from <= bottom)
      std::copy_n(before.begin() + from * RowBytes, RowBytes, screen.begin() + row * RowBytes);
    else
      fill(screen.data() + row * RowBytes);
  }
}

// A block of rows scrolled by a few lines or many, the rows brought in blank or with text.
void ScrollRandomBlock(Screen& screen, std::mt19937& random) {
  int top = static_cast<int>(random() % 20);
  int bottom = top + 1 + static_cast<int>(random() % (ScreenRows - 1 - top));
  int span = bottom - top + 1;
  int lines = 1 + static_cast<int>(random() % (random() % 2 ? 3 : span));
  if (random() % 2) lines = -lines;
  auto attribute = static_cast<std::uint8_t>(random());
  bool text = random() % 2;
  ScrollBlock(screen, top, bottom, lines, [&](std::uint8_t* row) {
    for (int c = 0; c < ScreenColumns; ++c)
      Put(row, c, text && random() % 3 ? static_cast<std::uint8_t>('!' + random() % 90) : ' ',
          attribute);
  });
}

// The screen from a random cell on blank in one attribute, as a screen cleared down to a prompt.
void BlankRandomTail(Screen& screen, std::mt19937& random) {
  auto attribute = static_cast<std::uint8_t>(random());
  for (int i = static_cast<int>(random() % (ScreenRows * ScreenColumns));
       i < ScreenRows * ScreenColumns; ++i)
    Put(screen.data(), i, random() % 8 ? ' ' : 0, attribute);
}

// A window of random text in its own background on a desktop (`before`), then moved by up to 3
// rows and 12 columns (either way, both at once, or along its rows alone), uncovering the
// desktop (`after`); sometimes one of its columns stays, as a scroll bar does.
void RandomWindowMove(Screen& before, Screen& after, std::mt19937& random) {
  int height = 2 + static_cast<int>(random() % 10), width = 6 + static_cast<int>(random() % 40);
  int top = static_cast<int>(random() % (ScreenRows - height));
  int left = static_cast<int>(random() % (ScreenColumns - width));
  auto inside = static_cast<std::uint8_t>(random() & 0x7F);
  auto behind = static_cast<std::uint8_t>(inside ^ 0x30);
  auto desktop = static_cast<std::uint8_t>(random() % 2 ? 0xB0 : ' ');
  for (int i = 0; i < ScreenRows * ScreenColumns; ++i) Put(before.data(), i, desktop, behind);
  for (int r = top; r < top + height; ++r)
    for (int c = left; c < left + width; ++c)
      Put(before.data(), r * ScreenColumns + c,
          c == left || c == left + width - 1 ? 0xB3 : '!' + random() % 90, inside);
  after = before;
  int down = static_cast<int>(random() % 7) - 3, right = static_cast<int>(random() % 25) - 12;
  for (int r = top; r < top + height; ++r)
    for (int c = left; c < left + width; ++c)
      Put(after.data(), r * ScreenColumns + c, desktop, behind);
  for (int r = top; r < top + height; ++r)
    for (int c = left; c < left + width; ++c)
      if (r + down >= 0 && r + down < ScreenRows && c + right >= 0 && c + right < ScreenColumns)
        std::memcpy(after.data() + ((r + down) * ScreenColumns + c + right) * CellBytes,
                    before.data() + (r * ScreenColumns + c) * CellBytes, CellBytes);
  if (random() % 2 == 0) {
    int fixed = left + static_cast<int>(random() % width);
    for (int r = 0; r < ScreenRows; ++r)
      std::memcpy(after.data() + (r * ScreenColumns + fixed) * CellBytes,
                  before.data() + (r * ScreenColumns + fixed) * CellBytes, CellBytes);
  }
}

// RandomWindowMove's first screen shown, its second the model.
void MoveRandomWindow(ScreenMirror& mirror, std::mt19937& random) {
  Screen before, after;
  RandomWindowMove(before, after, random);
  mirror.model = before;
  mirror.PresentAndCheck();
  mirror.model = after;
}

// One step of a random session: a new screen, a few edits, colours only, a block of rows
// scrolled, two blocks scrolled by their own distances, a window moved, the screen blanked from
// a cell on, or a cursor move.
void RandomStep(ScreenMirror& mirror, std::mt19937& random) {
  switch (random() % 12) {
    case 10:
      ScrollRandomBlock(mirror.model, random);
      ScrollRandomBlock(mirror.model, random);
      break;
    case 11:
      MoveRandomWindow(mirror, random);
      break;
    case 7:
    case 8:
      ScrollRandomBlock(mirror.model, random);
      break;
    case 9:
      BlankRandomTail(mirror.model, random);
      break;
    case 0:
      FillRandom(mirror.model, random);
      break;
    case 6:
      FillBlankRuns(mirror.model, random);
      break;
    case 1:
      FillRuns(mirror.model, random);
      break;
    case 2:
      ChangeCells(mirror.model, random, 1 + random() % 20, false);
      break;
    case 3:
      ChangeCells(mirror.model, random, 1 + random() % 200, true);
      break;
    case 4:
      break;  // an identical frame
    default:
      mirror.cursorRow = static_cast<int>(random() % 27);  // rows 25, 26: off the screen
      mirror.cursorColumn = static_cast<int>(random() % 82);
  }
}

struct TerminalSize {
  int width, height;
};

TEST(ScreenRenderer, TerminalMirrorsTheModelThroughRandomSessions) {
  const TerminalSize sizes[] = {{80, 25}, {60, 20}, {132, 43}};
  const GlyphSet glyphSets[] = {GlyphSet::Utf8, GlyphSet::Ascii};
  for (const TerminalKind& kind : TerminalKinds) {
    // The sessions' scrolled blocks are scrolled on every terminal that can scroll, their moved
    // windows shifted along their rows exactly where the terminal can shift cells, and their
    // blank ends erased at once where the terminal erases in the background colour.
    int scrolls = 0, shifts = 0, erasesBelow = 0;
    for (GlyphSet glyphs : glyphSets) {
      for (TerminalSize size : sizes) {
        SCOPED_TRACE(testing::Message() << kind.name << " glyphs " << static_cast<int>(glyphs)
                                        << " size " << size.width << "x" << size.height);
        std::mt19937 random(static_cast<unsigned>(size.width));
        ScreenMirror mirror(RenderTarget{kind.colours, glyphs, size.width, size.height, kind.caps});
        FillRandom(mirror.model, random);
        mirror.PresentAndCheck();
        for (int step = 0; step < 60 && !testing::Test::HasFailure(); ++step) {
          SCOPED_TRACE(step);
          RandomStep(mirror, random);
          if (step % 20 == 19) mirror.Invalidate();  // as after a resize: everything again
          mirror.PresentAndCheck();
        }
        scrolls += mirror.terminal().scrolls;
        shifts += mirror.terminal().shifts;
        erasesBelow += mirror.terminal().erasesBelow;
      }
    }
    SCOPED_TRACE(kind.name);
    EXPECT_EQ(scrolls > 0, CanScrollRows(kind.caps));
    // Lesser kinds with only the one-character forms rarely gain by a shift: never without.
    if (!CanShiftCells(kind.caps) || &kind - TerminalKinds < RealTerminalKinds) {
      EXPECT_EQ(shifts > 0, CanShiftCells(kind.caps));
    }
    EXPECT_EQ(erasesBelow > 0,
              kind.caps.eraseBelow && kind.caps.alternateScreen &&
                  (kind.caps.backColourErase || kind.colours == ColourMode::Monochrome));
  }
}

struct Edit {
  int row, column;
  std::uint8_t ch, attribute;
  int count = 1;  // cells from (row, column) on
};

struct UpdateCase {
  const char* name;
  std::vector<Edit> edits;
  int cursorRow, cursorColumn;
  std::string expected;
  const char* terminal = "xterm-256color, 24-bit";
  GlyphSet glyphs = GlyphSet::Utf8;
  std::vector<Edit> before = {};  // on the screen already
};

#define BLUE_BG ESC "[48;2;0;0;170m"

// From a blank screen in 07h (plus `before`) with the cursor shown at the top left.
const UpdateCase UpdateCases[] = {
    {"nothing changed", {}, 0, 0, ""},
    {"one cell", {{2, 5, 'X', 0x07}}, 0, 0, SYNC_BEGIN ESC "[3;6HX" ESC "[H" SYNC_END},
    {"cursor only", {}, 24, 79, SYNC_BEGIN ESC "[25;80H" SYNC_END},
    {"cursor down to a row start", {}, 9, 0, SYNC_BEGIN ESC "[9B" SYNC_END},
    {"cursor off the screen", {}, 25, 0, SYNC_BEGIN ESC "[?25l" SYNC_END},
    {"cursor follows the cells drawn",
     {{0, 30, 'a', 0x07}},
     0,
     31,
     SYNC_BEGIN ESC "[30Ca" SYNC_END},
    {"unchanged cells instead of a move", {{0, 3, 'a', 0x07}}, 0, 4, SYNC_BEGIN "   a" SYNC_END},
    {"a cell between is sent again",
     {{2, 5, 'X', 0x07}, {2, 7, 'Y', 0x07}},
     2,
     8,
     SYNC_BEGIN ESC "[3;6HX Y" SYNC_END},
    {"far apart: a step forward",
     {{2, 5, 'X', 0x07}, {2, 40, 'Y', 0x07}},
     2,
     41,
     SYNC_BEGIN ESC "[3;6HX" ESC "[34CY" SYNC_END},
    {"back spaces and carriage return",
     {{3, 10, 'X', 0x07}, {3, 11, 'Y', 0x07}},
     3,
     9,
     SYNC_BEGIN ESC "[4;11HXY\b\b\b" SYNC_END},
    {"colour between: only the background changes",
     {{2, 5, 'X', 0x07}, {2, 6, 'o', 0x17}, {2, 7, 'Y', 0x07}},
     0,
     0,
     SYNC_BEGIN ESC "[3;6HX" BLUE_BG "o" ESC "[48;2;0;0;0mY" ESC "[H" SYNC_END},
    {"a blank's foreground and blink do not show", {{1, 0, ' ', 0x8F}, {1, 1, 0, 0x0C}}, 0, 0, ""},
    {"blanks take the foreground of the glyph after them",
     {{0, 5, ' ', 0x40, 2}, {0, 7, 'Y', 0x4E}},
     0,
     0,
     SYNC_BEGIN ESC "[5C" ESC "[38;2;255;255;85;48;2;170;0;0m  Y\r" SYNC_END},
    {"a full block that does not blink shows its foreground alone: a new background sends nothing",
     {{0, 1, 0xDB, 0x47}},
     0,
     0,
     "",
     "xterm-256color, 24-bit",
     GlyphSet::Utf8,
     {{0, 1, 0xDB, 0x07}}},
    {"... and is drawn on its foreground, bright backgrounds included",
     {{0, 1, 0xDB, 0x1F}, {0, 2, ' ', 0x1F}},
     0,
     0,
     SYNC_BEGIN " " ESC "[38;2;255;255;255;48;2;255;255;255m\u2588" BLUE_BG " \r" SYNC_END},
    {"... in the 16 colours' bright backgrounds",
     {{0, 1, 0xDB, 0x1E}},
     0,
     0,
     SYNC_BEGIN " " ESC "[93;103m\u2588\r" SYNC_END,
     "xterm"},
    {"... as the base colour on 8 colours",
     {{0, 1, 0xDB, 0x1E}},
     0,
     0,
     SYNC_BEGIN " " ESC "[33;43;1m\u2588\r" SYNC_END,
     "linux"},
    {"... where blocks of one foreground meet, one colour change for all",
     {{0, 1, 0xDB, 0x0F}, {0, 2, 0xDB, 0x7F}, {0, 3, 0xDB, 0x0F}},
     0,
     0,
     SYNC_BEGIN " " ESC "[38;2;255;255;255;48;2;255;255;255m\u2588\u2588\u2588\r" SYNC_END},
    {"... in a blinking block, where only the background changed",
     {{0, 0, 0xDB, 0xCE}},
     0,
     0,
     SYNC_BEGIN ESC "[48;2;170;0;0;5m\u2588\b" SYNC_END,
     "xterm-256color, 24-bit",
     GlyphSet::Utf8,
     {{0, 0, 0xDB, 0x9E}}},
    {"... and in its ASCII look-alike",
     {{0, 1, 0xDB, 0x47}},
     0,
     0,
     SYNC_BEGIN " " ESC "[48;2;170;0;0m#\r" SYNC_END,
     "xterm-256color, 24-bit",
     GlyphSet::Ascii,
     {{0, 1, 0xDB, 0x07}}},
    {"a no-break space is not a space",
     {{0, 1, 0xFF, 0x07}},
     0,
     0,
     SYNC_BEGIN " \u00A0\r" SYNC_END},
    {"... nor a space one",
     {{0, 1, ' ', 0x07}},
     0,
     0,
     SYNC_BEGIN "  \r" SYNC_END,
     "xterm-256color, 24-bit",
     GlyphSet::Utf8,
     {{0, 1, 0xFF, 0x07}}},
    {"... but both look-alikes are spaces",
     {{0, 1, 0xFF, 0x07}},
     0,
     0,
     "",
     "xterm-256color, 24-bit",
     GlyphSet::Ascii},
    {"no-break spaces are drawn, never erased",
     {{3, 10, 0xFF, 0x17, 10}},
     0,
     0,
     SYNC_BEGIN ESC "[4;11H" BLUE_BG
                    "\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0" ESC
                    "[H" SYNC_END},
    {"blank run erased",
     {{3, 10, ' ', 0x17, 10}},
     0,
     0,
     SYNC_BEGIN ESC "[4;11H" BLUE_BG ESC "[10X" ESC "[H" SYNC_END},
    {"blank run drawn without background colour erase",
     {{3, 10, ' ', 0x17, 10}},
     0,
     0,
     SYNC_BEGIN ESC "[4;11H" ESC "[44m          " ESC "[H" SYNC_END,
     "screen"},
    {"blanks to the line end",
     {{5, 40, ' ', 0x17, 40}},
     0,
     0,
     SYNC_BEGIN ESC "[6;41H" BLUE_BG ESC "[K" ESC "[H" SYNC_END},
    {"erased to the line end, the cells after drawn again",
     {{3, 10, ' ', 0x07, 60}},
     0,
     0,
     SYNC_BEGIN ESC "[4;11H" ESC "[K" ESC "[69C|" ESC "[H" SYNC_END,
     "vt100",
     GlyphSet::Utf8,
     {{3, 10, 'x', 0x07, 60}, {3, 79, '|', 0x07}}},
    // Autowrap off: the cursor stays in the last column, so a step down keeps it; with a wrap
    // pending only an absolute column is sure.
    {"last column without autowrap, then the cell below",
     {{2, 79, 'x', 0x07}, {5, 79, 'y', 0x07}},
     0,
     0,
     SYNC_BEGIN ESC "[3;80Hx" ESC "[3By" ESC "[H" SYNC_END},
    {"last column with a wrap pending, then the cell below",
     {{2, 79, 'x', 0x07}, {5, 79, 'y', 0x07}},
     0,
     0,
     SYNC_BEGIN ESC "[3;80Hx" ESC "[6;80Hy" ESC "[H" SYNC_END,
     "screen"},
    {"bottom-right cell with late wrap",
     {{24, 79, 'Z', 0x07}},
     25,
     0,
     SYNC_BEGIN ESC "[25;80HZ" ESC "[?25l" ESC "[H" SYNC_END,
     "screen"},
    {"bottom-right glyph left out where it would scroll",
     {{24, 79, 'Z', 0x07}},
     0,
     0,
     "",
     "bare 8 colours"},
    {"bottom-right blank erased where it would scroll",
     {{24, 79, ' ', 0x17}},
     0,
     0,
     SYNC_BEGIN ESC "[25;80H" ESC "[44m" ESC "[K" ESC "[H" SYNC_END,
     "bare 8 colours"},
    {"no civis: the cursor is never hidden", {}, 25, 0, "", "vt100"},
    {"no colour: bold for the bright foregrounds",
     {{0, 5, 'x', 0x1E}, {0, 6, 'y', 0x4F}},
     0,
     7,
     SYNC_BEGIN ESC "[5C" ESC "[1mxy" SYNC_END,
     "vt100"},
    {"no colour: reverse where the background is lighter, underline for blue on black",
     {{0, 5, 'a', 0x70},
      {0, 6, 'b', 0x20},
      {0, 7, 'c', 0x01},
      {0, 8, 'd', 0x89},
      {0, 9, 'e', 0x07}},
     0,
     10,
     SYNC_BEGIN ESC "[5C" ESC "[7mab" ESC "[0;4mc" ESC "[1;5md" ESC "[0me" SYNC_END,
     "vt100"},
    {"no colour: a reversed blank run is drawn, a plain one erased",
     {{3, 10, ' ', 0x70, 70}, {4, 10, ' ', 0x1F, 70}},
     0,
     0,
     SYNC_BEGIN ESC "[4;11H" ESC "[7m"
                    "                                                                      " ESC
                    "[5;11H" ESC "[0m" ESC "[K" ESC "[H" SYNC_END,
     "vt100",
     GlyphSet::Utf8,
     {{4, 10, 'x', 0x07, 70}}},
    {"no colour and no attributes: only the glyphs",
     {{0, 5, 'x', 0x70}, {0, 6, 'y', 0x81}},
     0,
     7,
     SYNC_BEGIN ESC "[5Cxy" SYNC_END,
     "bare monochrome"},
    {"8 colours: bold for the bright, undone after",
     {{0, 1, 'A', 0x0F}, {0, 2, 'b', 0x07}},
     0,
     0,
     SYNC_BEGIN " " ESC "[1mA" ESC "[22mb\r" SYNC_END,
     "linux"},
    {"no HPA or VPA", {{12, 40, 'x', 0x07}}, 12, 0, SYNC_BEGIN ESC "[13;41Hx\r" SYNC_END, "vt100"},
};

const TerminalKind& KindNamed(std::string_view name) {
  for (const TerminalKind& kind : TerminalKinds)
    if (name == kind.name) return kind;
  ADD_FAILURE() << "no terminal " << name;
  return TerminalKinds[0];
}

TEST(ScreenRenderer, SendsOnlyWhatChangesAndShows) {
  for (const UpdateCase& c : UpdateCases) {
    SCOPED_TRACE(c.name);
    const TerminalKind& kind = KindNamed(c.terminal);
    RenderTarget traits{kind.colours, c.glyphs, 80, 25, kind.caps};
    Screen model;
    for (int i = 0; i < ScreenRows * ScreenColumns; ++i) Put(model.data(), i, ' ', 0x07);
    for (const Edit& e : c.before)
      for (int i = 0; i < e.count; ++i)
        Put(model.data(), e.row * ScreenColumns + e.column + i, e.ch, e.attribute);
    ShownScreen shown;
    std::string out;
    RenderScreenUpdate(shown, model.data(), 0, 0, traits, out);
    for (const Edit& e : c.edits)
      for (int i = 0; i < e.count; ++i)
        Put(model.data(), e.row * ScreenColumns + e.column + i, e.ch, e.attribute);
    out = "";
    RenderScreenUpdate(shown, model.data(), c.cursorRow, c.cursorColumn, traits, out);
    EXPECT_EQ(out, c.expected) << Printable(out);
  }
}

TEST(ScreenRenderer, SmallTerminalGetsWhatFits) {
  ScreenMirror mirror({ColourMode::Ansi16, GlyphSet::Utf8}, 60, 20);
  std::mt19937 random(7);
  FillRandom(mirror.model, random);
  mirror.cursorRow = 21;  // on the model's screen, below the terminal's
  mirror.PresentAndCheck();
  EXPECT_FALSE(mirror.terminal().cursorVisible);
  // Changes outside the terminal send nothing.
  Put(mirror.model.data(), 5 * ScreenColumns + 70, 'x', 0x4E);
  Put(mirror.model.data(), 22 * ScreenColumns + 3, 'y', 0x4E);
  EXPECT_EQ(mirror.Present(), "");
  mirror.cursorRow = 19;
  mirror.cursorColumn = 59;
  mirror.PresentAndCheck();
  EXPECT_TRUE(mirror.terminal().cursorVisible);
}

// A screen of distinct rows ("row 0" to "row 24"), then rows [top, bottom] scrolled by `lines`,
// the rows brought in with new text.
struct ScrollCase {
  const char* terminal;
  int top, bottom, lines;
  const char* scroll;  // the scroll's bytes, or "" for none at all
};

const ScrollCase ScrollCases[] = {
    // Delete and insert one line (15 bytes) beats a region and a line feed (17).
    {"xterm-256color", 2, 22, 1, ESC "[3H" ESC "[M" ESC "[23H" ESC "[L"},
    {"xterm-256color", 2, 22, -3, ESC "[21H" ESC "[3M" ESC "[3H" ESC "[3L"},
    // At the terminal's bottom the delete alone does; the whole screen needs no region.
    {"xterm-256color", 5, 24, 2, ESC "[6H" ESC "[2M"},
    {"xterm-256color", 0, 24, 1, ESC "[1S"},
    {"insert and delete one line, no region", 2, 22, 2,
     ESC "[3H" ESC "[M" ESC "[M" ESC "[22H" ESC "[L" ESC "[L"},
    {"vt100", 2, 22, 1, ESC "[3;23r" ESC "[23H\n" ESC "[r"},
    {"vt100", 2, 22, -2, ESC "[3;23r" ESC "[3H" ESC "M" ESC "M" ESC "[r"},
    {"a region and counted scrolls, no bce", 2, 22, 1, ESC "[3;23r" ESC "[3H" ESC "[1S" ESC "[r"},
    // The normal screen is never scrolled: it would push the user's text into the scrollback.
    {"linux", 2, 22, 1, ""},
};

TEST(ScreenRenderer, ScrollsByTheShortestFormTheTerminalHas) {
  for (const ScrollCase& c : ScrollCases) {
    SCOPED_TRACE(testing::Message()
                 << c.terminal << " " << c.top << ".." << c.bottom << " by " << c.lines);
    const TerminalKind& kind = KindNamed(c.terminal);
    ScreenMirror mirror({kind.colours, GlyphSet::Utf8, kind.caps}, 80, 25);
    auto label = [](std::uint8_t* row, int number) {
      std::string text = "row " + std::to_string(number);
      for (int i = 0; i < ScreenColumns; ++i)
        Put(row, i, i < static_cast<int>(text.size()) ? text[i] : ' ', 0x1E);
    };
    for (int row = 0; row < ScreenRows; ++row) label(mirror.model.data() + row * RowBytes, row);
    mirror.cursorRow = 25;
    mirror.PresentAndCheck();
    int fresh = 100;
    ScrollBlock(mirror.model, c.top, c.bottom, c.lines,
                [&](std::uint8_t* row) { label(row, fresh++); });
    std::string out = mirror.Present();
    if (*c.scroll == 0) {
      EXPECT_EQ(mirror.terminal().scrolls, 0) << Printable(out);
    } else {
      EXPECT_NE(out.find(c.scroll), std::string::npos) << Printable(out);
    }
    EXPECT_EQ(mirror.terminal().errors, std::vector<std::string>{}) << Printable(out);
    EXPECT_EQ(ScreenMismatch(mirror.terminal(), mirror.model.data(),
                             {kind.colours, GlyphSet::Utf8, 80, 25, kind.caps}),
              "");
  }
}

// A screen cleared down to a prompt is erased at once where the terminal erases in the
// background colour, and drawn where it does not (screen) or the screen is the normal one.
TEST(ScreenRenderer, ErasesTheBlankEndOfTheScreenAtOnce) {
  const std::pair<const char*, bool> terminals[] = {
      {"xterm-256color, 24-bit", true}, {"vt100", true}, {"screen", false}, {"linux", false}};
  for (const auto& [name, erases] : terminals) {
    SCOPED_TRACE(name);
    const TerminalKind& kind = KindNamed(name);
    ScreenMirror mirror({kind.colours, GlyphSet::Utf8, kind.caps}, 80, 25);
    mirror.model = captured::ListingScreen();
    mirror.PresentAndCheck();
    mirror.model = captured::PromptScreen();
    mirror.cursorColumn = 10;
    std::string out = mirror.Present();
    EXPECT_EQ(out.find(ESC "[J") != std::string::npos, erases) << Printable(out);
    EXPECT_EQ(mirror.terminal().errors, std::vector<std::string>{}) << Printable(out);
    EXPECT_EQ(ScreenMismatch(mirror.terminal(), mirror.model.data(),
                             {kind.colours, GlyphSet::Utf8, 80, 25, kind.caps}),
              "");
  }
}

// ---- Line mode ----

constexpr std::uint8_t ConsoleAttribute = 0x07;

class LineMirror {
 public:
  explicit LineMirror(int width, Setting setting = {ColourMode::TrueColour, GlyphSet::Utf8})
      : traits_{setting.colours, setting.glyphs, width, 1, setting.caps}, terminal_(traits_, true) {
    terminal_.BlankInDefaultColours();
    ResetShownLine(line_, ConsoleAttribute);
    for (int i = 0; i < ScreenColumns; ++i) Put(row.data(), i, ' ', ConsoleAttribute);
  }

  void Write(int column, std::string_view text, std::uint8_t attribute = ConsoleAttribute) {
    for (char ch : text) Put(row.data(), column++, static_cast<std::uint8_t>(ch), attribute);
    cursorColumn = column;
  }

  std::string Present() {
    std::string out;
    RenderLineUpdate(line_, row.data(), cursorColumn, ConsoleAttribute, traits_, out);
    terminal_.Feed(out);
    return out;
  }

  // Presents the row and checks the terminal's line shows it, in place, with no line movement.
  std::string PresentAndCheck() {
    std::string out = Present();
    EXPECT_EQ(terminal_.errors, std::vector<std::string>{});
    EXPECT_EQ(terminal_.absoluteMoves, 0);
    EXPECT_EQ(terminal_.lineMoves, 0);
    EXPECT_TRUE(terminal_.DefaultColoursInForce());
    int columns = std::min(traits_.width, ScreenColumns);
    // A terminal that wraps at once is never drawn its last column.
    int drawn = traits_.caps.lateWrap || traits_.width > ScreenColumns ? columns : columns - 1;
    for (int column = 0; column < drawn; ++column) {
      EXPECT_EQ(CellMismatch(terminal_.At(0, column), row.data() + column * CellBytes, traits_,
                             ConsoleAttribute),
                "")
          << "column " << column;
    }
    EXPECT_EQ(terminal_.column, std::min(cursorColumn, columns - 1));
    EXPECT_EQ(Present(), "");
    return out;
  }

  std::array<std::uint8_t, RowBytes> row;
  int cursorColumn = 0;

 private:
  RenderTarget traits_;
  ShownLine line_;
  MiniTerminal terminal_;
};

TEST(LineRenderer, ProgressLineSendsOnlyChanges) {
  LineMirror line(80);
  EXPECT_EQ(line.Present(), "");  // a blank line needs nothing
  line.Write(0, "Converting 10%");
  EXPECT_EQ(line.PresentAndCheck(), "Converting 10%");
  line.Write(0, "Converting 10%");  // the same text again
  EXPECT_EQ(line.Present(), "");
  line.Write(0, "Converting 100%");
  EXPECT_EQ(line.PresentAndCheck(), ESC "[D0%");
  line.Write(11, "5");  // shorter: the rest stays in the model
  line.Write(12, "%  ");
  line.cursorColumn = 13;
  EXPECT_EQ(line.PresentAndCheck(), ESC "[4D5%  " ESC "[2D");
  line.Write(0, "Done.          ");
  line.cursorColumn = 5;
  line.PresentAndCheck();
}

TEST(LineRenderer, OtherAttributesInTheirColoursThenDefaultsAgain) {
  LineMirror line(80, {ColourMode::Ansi16, GlyphSet::Utf8});
  line.Write(0, "File ");
  line.Write(5, "name", 0x1E);
  line.Write(9, " ok");
  EXPECT_EQ(line.PresentAndCheck(), "File " ESC "[93;44mname" ESC "[0m ok");
  line.Write(5, "NAME", 0x9E);
  line.cursorColumn = 12;
  EXPECT_EQ(line.PresentAndCheck(), ESC "[7D" ESC "[93;44;5mNAME" ESC "[0m ok");
}

TEST(LineRenderer, FullAndNarrowLinesNeverWrap) {
  const int widths[] = {80, 40, 100};
  for (int width : widths) {
    SCOPED_TRACE(width);
    LineMirror line(width);
    std::string text(80, 'x');
    for (int i = 0; i < 80; ++i) text[i] = static_cast<char>('A' + i % 26);
    line.Write(0, text);
    line.cursorColumn = 79;
    line.PresentAndCheck();
    line.Write(75, "\xB3\xC4\x01\x1B\xFF");  // the last cells change again
    line.cursorColumn = 79;
    line.PresentAndCheck();
  }
}

TEST(LineRenderer, RandomRewritesMirrorTheLine) {
  for (const Setting& setting : EverySetting()) {
    LineMirror line(80, setting);
    std::mt19937 random(11);
    for (int step = 0; step < 200 && !testing::Test::HasFailure(); ++step) {
      int start = static_cast<int>(random() % 80);
      int length = static_cast<int>(random() % (81 - start));
      std::uint8_t attribute =
          random() % 3 ? ConsoleAttribute : static_cast<std::uint8_t>(random());
      for (int i = start; i < start + length; ++i)
        Put(line.row.data(), i, static_cast<std::uint8_t>(random()), attribute);
      line.cursorColumn = static_cast<int>(random() % 80);
      line.PresentAndCheck();
    }
  }
}

TEST(PlainLine, GlyphsWithoutTrailingBlanks) {
  std::array<std::uint8_t, RowBytes> row;
  for (int i = 0; i < ScreenColumns; ++i) Put(row.data(), i, i % 2 ? ' ' : 0, 0x1F);
  std::string out;
  AppendPlainLine(row.data(), GlyphSet::Utf8, out);
  EXPECT_EQ(out, "\n");
  Put(row.data(), 0, 0x01, 0x07);
  Put(row.data(), 2, 'a', 0x4F);
  Put(row.data(), 3, 0xFF, 0x07);  // a no-break space is not dropped
  AppendPlainLine(row.data(), GlyphSet::Utf8, out);
  AppendPlainLine(row.data(), GlyphSet::Ascii, out);
  EXPECT_EQ(out, "\n\u263A a\u00A0\no a \n");
}

// ---- No cell can drive the terminal ----

// Empty when `bytes` hold nothing but text and the renderer's own CSI sequences; else what
// was found. C0 bytes other than CR, LF, BS and BEL, DEL and C1 code points are not text.
std::string UnsafeBytes(std::string_view bytes, GlyphSet glyphs) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte == 0x1B) {
      if (at + 1 >= bytes.size() || bytes[at + 1] != '[') return "ESC without [";
      at += 2;
      while (at < bytes.size() && bytes[at] >= 0x20 && bytes[at] <= 0x3F) ++at;
      if (at >= bytes.size() || bytes[at] < 0x40 || bytes[at] > 0x7E) return "bad sequence end";
      ++at;
      continue;
    }
    if (byte < 0x20 && byte != '\r' && byte != '\n' && byte != '\b' && byte != '\a')
      return "C0 byte " + std::to_string(byte);
    if (byte == 0x7F) return "DEL";
    if (byte >= 0x80 && glyphs == GlyphSet::Ascii) return "byte above ASCII";
    char32_t point = 0;
    if (!DecodeUtf8(bytes, at, point)) return "bad UTF-8";
    if (point >= 0x80 && point <= 0x9F) return "C1 code point";
  }
  return "";
}

// Every character code in every attribute, 65536 cells in all.
void FillEveryCell(std::uint8_t* cells, int count, int first) {
  for (int i = 0; i < count; ++i) {
    int value = (first + i) % 65536;
    Put(cells, i, static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8));
  }
}

TEST(RendererSafety, NoCellByteDrivesTheTerminal) {
  constexpr int Cells = ScreenRows * ScreenColumns;
  for (const Setting& setting : EverySetting()) {
    SCOPED_TRACE(testing::Message()
                 << static_cast<int>(setting.colours) << " " << static_cast<int>(setting.glyphs));
    RenderTarget traits{setting.colours, setting.glyphs, 80, 25, setting.caps};
    ShownScreen shown;
    Screen screen;
    for (int first = 0; first < 65536; first += Cells) {
      FillEveryCell(screen.data(), Cells, first);
      shown.valid = false;
      std::string out;
      RenderScreenUpdate(shown, screen.data(), first % 25, first % 80, traits, out);
      ASSERT_EQ(UnsafeBytes(out, setting.glyphs), "") << "screen from " << first;
    }
    ShownLine line;
    ResetShownLine(line, ConsoleAttribute);
    std::array<std::uint8_t, RowBytes> row;
    for (int first = 0; first < 65536; first += ScreenColumns) {
      FillEveryCell(row.data(), ScreenColumns, first);
      std::string out;
      RenderLineUpdate(line, row.data(), first % 80, ConsoleAttribute, traits, out);
      AppendPlainLine(row.data(), setting.glyphs, out);
      ASSERT_EQ(UnsafeBytes(out, setting.glyphs), "") << "row from " << first;
    }
  }
}

}  // namespace
}  // namespace host

namespace host {
namespace {

// ---- Byte budgets ----

// The bytes each update may take on each real terminal kind (rows as captured::LandedBytes):
// what the renderer sends today. An update that needs more is a regression. Sample frame 1 has a
// white full block among blue blanks: it is drawn on a white background, so its update takes
// the two background changes around it (10 to 34 bytes) more than when the block was drawn on
// blue.
constexpr std::size_t BudgetBytes[][captured::UpdateCount] = {
    /* xterm-256color, 24-bit */ {6868, 1556, 1494, 68, 2699, 2511, 3341, 7388, 7604, 2346, 6777,
                                  0},
    /* xterm-256color */ {5674, 1292, 1282, 58, 2366, 2252, 2932, 5462, 6143, 2013, 5604, 0},
    /* xterm */ {4505, 1028, 1052, 47, 2062, 2019, 2616, 3657, 4708, 1737, 4470, 0},
    /* screen */ {4623, 1154, 1058, 47, 2651, 2456, 2723, 3972, 4947, 2717, 4591, 0},
    /* tmux-256color */ {5792, 1418, 1288, 58, 2955, 2689, 3039, 5777, 6382, 2993, 5725, 0},
    /* linux */ {4540, 1032, 1051, 52, 2074, 2023, 2703, 3734, 4810, 1768, 4507, 0},
    /* vt100 */ {4106, 925, 849, 49, 2175, 1871, 2475, 2443, 4430, 1881, 4106, 0},
    /* unknown terminal */ {4505, 1028, 1052, 47, 2062, 2019, 2616, 3657, 4708, 1737, 4470, 0}};

TEST(PresentBudget, EveryTerminalKindWithinItsBudgets) {
  std::vector<captured::NamedScreen> screens = captured::BudgetScreens(LUMA_SAMPLE_PICTURE);
  ASSERT_EQ(screens.size(), 10u) << "the sample picture at " << LUMA_SAMPLE_PICTURE;
  for (int k = 0; k < RealTerminalKinds; ++k) {
    const TerminalKind& kind = TerminalKinds[k];
    SCOPED_TRACE(kind.name);
    RenderTarget traits{kind.colours, GlyphSet::Utf8, 80, 25, kind.caps};
    std::vector<std::size_t> bytes = captured::UpdateBytes(screens, traits);
    ASSERT_EQ(bytes.size(), captured::UpdateCount);
    // The yardstick sent a terminal without colour no attribute at all: there it says nothing.
    const bool yardstick = kind.colours != ColourMode::Monochrome;
    std::size_t total = 0, landed = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      SCOPED_TRACE(captured::UpdateName(screens, i));
      EXPECT_LE(bytes[i], BudgetBytes[k][i]);
      if (yardstick) {
        EXPECT_LE(bytes[i], captured::LandedBytes[k][i]);
      }
      total += bytes[i];
      landed += captured::LandedBytes[k][i];
    }
    EXPECT_EQ(bytes.back(), 0u);  // the identical frame
    if (yardstick) {
      EXPECT_LE(static_cast<double>(total),
                captured::MaxShareOfLanded[k] * static_cast<double>(landed));
    }
  }
}

// The bytes each scrolled pair may take on each real terminal kind (as captured::ScrolledPairs):
// what the renderer sends today.
constexpr std::size_t PairBudgetBytes[][9] = {
    /* xterm-256color, 24-bit */ {148, 282, 1109, 192, 1092, 277, 526, 330, 41},
    /* xterm-256color */ {125, 259, 1086, 169, 1069, 219, 423, 317, 41},
    /* xterm */ {104, 238, 1065, 148, 1048, 168, 332, 307, 41},
    /* screen */ {136, 458, 1247, 299, 1297, 189, 336, 307, 1027},
    /* tmux-256color */ {157, 479, 1268, 320, 1318, 240, 427, 317, 1027},
    /* linux */ {1148, 1080, 1174, 1155, 1161, 884, 919, 309, 198},
    /* vt100 */ {107, 254, 1150, 159, 1152, 156, 309, 305, 41},
    /* unknown terminal */ {104, 238, 1065, 148, 1048, 168, 332, 307, 41}};

// Scrolling and erasing below never cost more than drawing the cells, and where the terminal
// cannot (linux: no alternate screen) the same bytes are sent.
TEST(PresentBudget, ScrolledPairsWithinBudgetsAndNeverAboveDrawing) {
  std::vector<captured::ScreenPair> pairs = captured::ScrolledPairs();
  ASSERT_EQ(pairs.size(), std::size(PairBudgetBytes[0]));
  for (int k = 0; k < RealTerminalKinds; ++k) {
    const TerminalKind& kind = TerminalKinds[k];
    SCOPED_TRACE(kind.name);
    RenderTarget traits{kind.colours, GlyphSet::Utf8, 80, 25, kind.caps};
    RenderTarget plain = traits;
    plain.caps = captured::WithoutRowMoves(kind.caps);
    std::vector<std::size_t> bytes = captured::PairBytes(pairs, traits);
    std::vector<std::size_t> drawn = captured::PairBytes(pairs, plain);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      SCOPED_TRACE(pairs[i].name);
      EXPECT_LE(bytes[i], PairBudgetBytes[k][i]);
      EXPECT_LE(bytes[i], drawn[i]);
      if (!CanScrollRows(kind.caps)) {
        EXPECT_EQ(bytes[i], drawn[i]);
      }
    }
    // A one-line scroll costs about one line, not the screen.
    if (CanScrollRows(kind.caps)) {
      EXPECT_LT(bytes[0] * 4, drawn[0]);
    }
  }
}

}  // namespace
}  // namespace host

namespace host {
namespace {

// Blocks that moved with cells that stayed, stacked blocks by their own distances, and windows
// moved sideways: on every kind of terminal the model's screen is shown cell for cell, in fewer
// bytes than drawing the changes; characters are shifted exactly where the kind can shift them,
// and the scroll bar's and the split view's rows are scrolled where the kind can scroll.
TEST(ScreenRenderer, MovesBlocksWithFixedCellsSeveralAndSideways) {
  for (const captured::ScreenPair& pair : captured::MovedPairs()) {
    bool sideways = std::string_view(pair.name).starts_with("dialog");
    for (const TerminalKind& kind : TerminalKinds) {
      SCOPED_TRACE(testing::Message() << pair.name << " on " << kind.name);
      ScreenMirror mirror({kind.colours, GlyphSet::Utf8, kind.caps}, 80, 25);
      mirror.cursorRow = 25;
      mirror.model = pair.before;
      mirror.PresentAndCheck();
      mirror.model = pair.after;
      int shifts = mirror.terminal().shifts, scrolls = mirror.terminal().scrolls;
      std::string out = mirror.Present();
      EXPECT_EQ(mirror.terminal().errors, std::vector<std::string>{}) << Printable(out);
      EXPECT_EQ(ScreenMismatch(mirror.terminal(), mirror.model.data(),
                               {kind.colours, GlyphSet::Utf8, 80, 25, kind.caps}),
                "");
      ShownScreen plain;
      std::string drawn;
      RenderTarget without{kind.colours, GlyphSet::Utf8, 80, 25,
                           captured::WithoutRowMoves(kind.caps)};
      RenderScreenUpdate(plain, pair.before.data(), 25, 0, without, drawn);
      drawn.clear();
      RenderScreenUpdate(plain, pair.after.data(), 25, 0, without, drawn);
      EXPECT_LE(out.size(), drawn.size());
      if (sideways) {
        bool shifted = mirror.terminal().shifts > shifts;
        if (!CanShiftCells(kind.caps)) {
          EXPECT_FALSE(shifted) << Printable(out);
        }
        // A window moved along its rows alone, or over a plain desktop, is shifted wherever the
        // terminal can.
        if (std::string_view(pair.name) == "dialog left 4" ||
            std::string_view(pair.name).ends_with("plain desktop")) {
          EXPECT_EQ(shifted, CanShiftCells(kind.caps)) << Printable(out);
        }
      } else {
        EXPECT_EQ(mirror.terminal().scrolls > scrolls, CanScrollRows(kind.caps)) << Printable(out);
      }
    }
  }
}

}  // namespace
}  // namespace host

namespace host {
namespace {

// The planner sees cells as the painter draws them: a full block that does not blink shows its
// foreground alone, so rows of them that differ only underneath are the same row; a blinking
// block shows its background in the off phase, and without colour or UTF-8 blocks are not drawn
// solid.
TEST(UpdatePlan, RowLooksSeeSolidBlocksAsThePainterDraws) {
  struct Case {
    const char* terminal;
    GlyphSet glyphs;
    std::uint8_t first, second;  // the attributes of the two rows' blocks
    bool alike;
  };
  const Case cases[] = {
      {"xterm-256color", GlyphSet::Utf8, 0x1E, 0x4E, true},
      {"xterm", GlyphSet::Utf8, 0x1E, 0x4E, true},
      {"xterm-256color", GlyphSet::Utf8, 0x9E, 0xCE, false},  // blinking
      {"xterm-256color", GlyphSet::Utf8, 0x1E, 0x1A, false},  // the foreground shows
      {"xterm-256color", GlyphSet::Ascii, 0x1E, 0x4E, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.terminal << " " << int{c.first} << " " << int{c.second});
    const TerminalKind& kind = KindNamed(c.terminal);
    RenderTarget traits{kind.colours, c.glyphs, 80, 25, kind.caps};
    Screen model{};
    for (int column = 0; column < ScreenColumns; ++column) {
      Put(model.data(), column, 0xDB, c.first);
      Put(model.data(), ScreenColumns + column, 0xDB, c.second);
    }
    RowLooks looks;
    NoteLooks(model.data(), traits, looks);
    EXPECT_EQ(looks.print[0] == looks.print[1], c.alike);
  }
}

}  // namespace
}  // namespace host

namespace host {
namespace {

// The bytes of the update from `before` to `after` on `traits`, from a terminal showing `before`.
std::size_t UpdateBytes(const Screen& before, const Screen& after, const RenderTarget& traits) {
  ShownScreen shown;
  std::string out;
  RenderScreenUpdate(shown, before.data(), 25, 0, traits, out);
  out.clear();
  RenderScreenUpdate(shown, after.data(), 25, 0, traits, out);
  return out.size();
}

// A random pair of screens: a window moved, or blocks of rows scrolled; then perhaps cells
// edited and the screen's end blanked. Returns which of the four kinds of pair it is.
int RandomPair(Screen& before, Screen& after, std::mt19937& random) {
  int kindOfPair = static_cast<int>(random() % 4);
  if (kindOfPair == 0) {
    RandomWindowMove(before, after, random);
  } else {
    if (random() % 2)
      FillRuns(before, random);
    else
      FillBlankRuns(before, random);
    after = before;
    ScrollRandomBlock(after, random);
    if (kindOfPair >= 2) ScrollRandomBlock(after, random);
  }
  if (kindOfPair == 3 || random() % 3 == 0)
    ChangeCells(after, random, 1 + static_cast<int>(random() % 60), random() % 2);
  if (random() % 8 == 0) BlankRandomTail(after, random);
  return kindOfPair;
}

// Moving rows and cells is chosen by an estimate: on random pairs of screens that moved, were
// edited or both, the update is never longer than drawing the cells that differ.
TEST(UpdatePlan, NeverLongerThanDrawingOnRandomPairs) {
  std::mt19937 random(2701);
  for (int k = 0; k < RealTerminalKinds; ++k) {
    const TerminalKind& kind = TerminalKinds[k];
    SCOPED_TRACE(kind.name);
    RenderTarget traits{kind.colours, GlyphSet::Utf8, 80, 25, kind.caps};
    RenderTarget plain = traits;
    plain.caps = captured::WithoutRowMoves(kind.caps);
    for (int pair = 0; pair < 300; ++pair) {
      Screen before{}, after{};
      int kindOfPair = RandomPair(before, after, random);
      std::size_t chosen = UpdateBytes(before, after, traits);
      std::size_t drawn = UpdateBytes(before, after, plain);
      EXPECT_LE(chosen, drawn) << "pair " << pair << " of kind " << kindOfPair;
    }
  }
}

// The close floor of drawing without moves, which spares drawing that on a copy, is never
// above what that drawing sends: on random pairs, in both glyph sets, on every real kind.
TEST(UpdatePlan, PlainDrawingFloorNeverAboveTheDrawing) {
  std::mt19937 random(2702);
  for (int k = 0; k < RealTerminalKinds; ++k) {
    const TerminalKind& kind = TerminalKinds[k];
    for (GlyphSet glyphs : {GlyphSet::Utf8, GlyphSet::Ascii}) {
      SCOPED_TRACE(testing::Message() << kind.name << (glyphs == GlyphSet::Ascii ? " ascii" : ""));
      RenderTarget plain{kind.colours, glyphs, 80, 25, captured::WithoutRowMoves(kind.caps)};
      for (int pair = 0; pair < 300; ++pair) {
        Screen before{}, after{};
        int kindOfPair = RandomPair(before, after, random);
        ShownScreen shown;
        std::string out;
        RenderScreenUpdate(shown, before.data(), 25, 0, plain, out);
        // The floor is of the model in the attributes it is drawn in.
        Screen model = after;
        if (kind.colours == ColourMode::Monochrome)
          for (std::size_t at = 1; at < ScreenBytes; at += CellBytes)
            model[at] = MonochromeAttribute(model[at], plain.caps);
        RowLooks shownLooks, modelLooks;
        NoteLooks(shown.cells.data(), plain, shownLooks);
        NoteLooks(model.data(), plain, modelLooks);
        int floor = PlainDrawingFloor(shownLooks, model.data(), modelLooks, plain);
        out.clear();
        RenderScreenUpdate(shown, after.data(), 25, 0, plain, out);
        EXPECT_LE(floor, static_cast<int>(out.size()))
            << "pair " << pair << " of kind " << kindOfPair;
      }
    }
  }
}

}  // namespace
}  // namespace host
