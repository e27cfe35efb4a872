#include "platform/screen_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/colours.h"
#include "platform/glyphs.h"

namespace host {
namespace {

#define ESC "\x1b"
#define SYNC_BEGIN ESC "[?2026h"
#define SYNC_END ESC "[?2026l"

// Decodes the UTF-8 code point at `at` in its shortest form and steps past it; false when the
// bytes there are not one.
bool DecodeUtf8(std::string_view bytes, std::size_t& at, char32_t& point) {
  auto lead = static_cast<unsigned char>(bytes[at]);
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : 0;
  if (length == 0 || at + length > bytes.size()) return false;
  point = length == 1 ? lead : lead & (length == 2 ? 0x1F : 0x0F);
  for (std::size_t i = 1; i < length; ++i) {
    auto next = static_cast<unsigned char>(bytes[at + i]);
    if ((next >> 6) != 2) return false;
    point = (point << 6) | (next & 0x3F);
  }
  at += length;
  return point >= (length == 1 ? 0u : length == 2 ? 0x80u : 0x800u);
}

// ---- A small terminal: just what the renderer may send ----

// A colour as the terminal received it: -1 the default, else a tag and the value.
constexpr int DefaultColour = -1;
int Ansi16Colour(int number) {
  return 0x1000 | number;
}
int Palette256Colour(int index) {
  return 0x2000 | index;
}
int RgbColour(int r, int g, int b) {
  return 0x1000000 | (r << 16) | (g << 8) | b;
}

struct TermCell {
  char32_t point = U'~';  // what the terminal had before: never a glyph in these tests' checks
  int foreground = 0x7777;
  int background = 0x7777;
  bool blink = true;
};

class MiniTerminal {
 public:
  MiniTerminal(int width, int height, bool autowrap)
      : width_(width),
        height_(height),
        autowrap_(autowrap),
        cells_(static_cast<std::size_t>(width * height)) {}

  // Starts on a blank line in the default colours, as a shell leaves it.
  void BlankInDefaultColours() {
    for (TermCell& cell : cells_) cell = TermCell{U' ', DefaultColour, DefaultColour, false};
    foreground_ = background_ = DefaultColour;
    blink_ = false;
  }

  // Forgets everything, as a terminal whose state nobody knows.
  void Scramble() {
    for (TermCell& cell : cells_) cell = TermCell{};
    foreground_ = background_ = 0x7777;
    blink_ = true;
    cursorVisible = !cursorVisible;
  }

  void Feed(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
      auto byte = static_cast<unsigned char>(bytes[at]);
      if (byte == 0x1B) {
        at = ControlSequence(bytes, at);
      } else if (byte < 0x20 || byte == 0x7F) {
        ControlByte(byte);
        ++at;
      } else {
        char32_t point = 0;
        if (!DecodeUtf8(bytes, at, point)) return Fail("bad UTF-8");
        Print(point);
      }
    }
  }

  const TermCell& At(int row, int column) const { return cells_[row * width_ + column]; }
  bool DefaultColoursInForce() const {
    return foreground_ == DefaultColour && background_ == DefaultColour && !blink_;
  }

  int row = 0, column = 0;
  bool cursorVisible = true;
  bool synchronized = false;
  int absoluteMoves = 0;  // CUP sequences
  int lineMoves = 0;      // line feeds and wraps
  std::vector<std::string> errors;

 private:
  void Fail(const std::string& what) { errors.push_back(what); }

  void ControlByte(unsigned char byte) {
    pendingWrap_ = false;
    if (byte == '\r')
      column = 0;
    else if (byte == '\n')
      ++lineMoves;
    else
      Fail("control byte " + std::to_string(byte));
  }

  void Print(char32_t point) {
    if (pendingWrap_) {
      pendingWrap_ = false;
      column = 0;
      ++lineMoves;
    }
    if (row < height_ && column < width_)
      cells_[row * width_ + column] = TermCell{point, foreground_, background_, blink_};
    if (column + 1 < width_)
      ++column;
    else
      pendingWrap_ = autowrap_;  // without autowrap the cursor stays on the last column
  }

  // Parses ESC [ [?] parameters final; returns the index after it.
  std::size_t ControlSequence(std::string_view bytes, std::size_t at) {
    if (at + 1 >= bytes.size() || bytes[at + 1] != '[') {
      Fail("ESC without [");
      return at + 1;
    }
    at += 2;
    bool privateMode = at < bytes.size() && bytes[at] == '?';
    if (privateMode) ++at;
    std::vector<int> parameters{-1};
    for (; at < bytes.size() && (std::isdigit(bytes[at]) || bytes[at] == ';'); ++at) {
      if (bytes[at] == ';')
        parameters.push_back(-1);
      else
        parameters.back() = std::max(parameters.back(), 0) * 10 + (bytes[at] - '0');
    }
    if (at >= bytes.size()) {
      Fail("unfinished sequence");
      return at;
    }
    if (privateMode)
      Mode(parameters, bytes[at]);
    else
      Command(parameters, bytes[at]);
    return at + 1;
  }

  static int Parameter(const std::vector<int>& parameters, std::size_t i, int fallback) {
    return i < parameters.size() && parameters[i] > 0 ? parameters[i] : fallback;
  }

  void Command(const std::vector<int>& parameters, char final) {
    pendingWrap_ = false;
    int count = Parameter(parameters, 0, 1);
    if (final == 'H') {
      row = count - 1;
      column = Parameter(parameters, 1, 1) - 1;
      ++absoluteMoves;
      if (row >= height_ || column >= width_) Fail("position off the terminal");
    } else if (final == 'C') {
      column = std::min(column + count, width_ - 1);
    } else if (final == 'D') {
      column = std::max(column - count, 0);
    } else if (final == 'm') {
      SelectRendition(parameters);
    } else {
      Fail(std::string("unknown sequence ") + final);
    }
  }

  void Mode(const std::vector<int>& parameters, char final) {
    bool on = final == 'h';
    if (final != 'h' && final != 'l') return Fail("unknown mode command");
    for (int mode : parameters) {
      if (mode == 2026)
        synchronized = on;
      else if (mode == 25)
        cursorVisible = on;
      else
        Fail("unknown mode " + std::to_string(mode));
    }
  }

  void SelectRendition(const std::vector<int>& parameters) {
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      int p = std::max(parameters[i], 0);
      if (p == 0) {
        foreground_ = background_ = DefaultColour;
        blink_ = false;
      } else if (p == 5 || p == 25) {
        blink_ = p == 5;
      } else if ((p >= 30 && p <= 37) || (p >= 90 && p <= 97)) {
        foreground_ = Ansi16Colour(p >= 90 ? p - 90 + 8 : p - 30);
      } else if (p >= 40 && p <= 47) {
        background_ = Ansi16Colour(p - 40);
      } else if (p == 38 || p == 48) {
        (p == 38 ? foreground_ : background_) = ExtendedColour(parameters, i);
      } else {
        Fail("unknown SGR " + std::to_string(p));
      }
    }
  }

  // 38;5;n or 38;2;r;g;b starting at `i`; leaves `i` on the last parameter used.
  int ExtendedColour(const std::vector<int>& parameters, std::size_t& i) {
    auto next = [&] { return ++i < parameters.size() ? std::max(parameters[i], 0) : -1; };
    int kind = next();
    if (kind == 5) return Palette256Colour(next());
    if (kind != 2) {
      Fail("bad extended colour");
      return 0;
    }
    int r = next(), g = next(), b = next();
    return RgbColour(r, g, b);
  }

  int width_, height_;
  bool autowrap_;
  std::vector<TermCell> cells_;
  bool pendingWrap_ = false;
  int foreground_ = 0x7777, background_ = 0x7777;
  bool blink_ = true;
};

// ---- What the terminal should show ----

int ExpectedColour(int vga, ColourMode mode) {
  if (mode == ColourMode::Ansi16) return Ansi16Colour(AnsiColourNumber(vga) | (vga & 8));
  if (mode == ColourMode::Palette256) return Palette256Colour(Palette256Index(vga));
  Rgb rgb = VgaColour(vga);
  return RgbColour(rgb.r, rgb.g, rgb.b);
}

char32_t ExpectedPoint(std::uint8_t ch, GlyphSet glyphs) {
  return glyphs == GlyphSet::Utf8 ? GlyphCodePoint(ch)
                                  : static_cast<char32_t>(GlyphBytes(ch, glyphs)[0]);
}

// Empty when the terminal cell shows the model cell; else what differs. Cells in
// `defaultAttribute` must show the terminal's default colours.
std::string CellMismatch(const TermCell& shown, const std::uint8_t* cell,
                         const TerminalTraits& traits, int defaultAttribute = -1) {
  bool defaults = cell[1] == defaultAttribute;
  int foreground = defaults ? DefaultColour : ExpectedColour(cell[1] & 15, traits.colours);
  int background = defaults ? DefaultColour : ExpectedColour((cell[1] >> 4) & 7, traits.colours);
  bool blink = !defaults && (cell[1] & 0x80) != 0;
  if (shown.point != ExpectedPoint(cell[0], traits.glyphs)) return "character";
  if (shown.foreground != foreground) return "foreground";
  if (shown.background != background) return "background";
  if (shown.blink != blink) return "blink";
  return "";
}

struct Setting {
  ColourMode colours;
  GlyphSet glyphs;
};

const Setting Settings[] = {
    {ColourMode::TrueColour, GlyphSet::Utf8},  {ColourMode::Palette256, GlyphSet::Utf8},
    {ColourMode::Ansi16, GlyphSet::Utf8},      {ColourMode::TrueColour, GlyphSet::Ascii},
    {ColourMode::Palette256, GlyphSet::Ascii}, {ColourMode::Ansi16, GlyphSet::Ascii},
};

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

// ---- Screen mode ----

// The model, the renderer's record of the terminal, and a terminal fed with what it sends.
class ScreenMirror {
 public:
  ScreenMirror(Setting setting, int width, int height)
      : traits_{setting.colours, setting.glyphs, width, height, {}}, terminal_(width, height, false) {
    model.fill(0);
  }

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
    EXPECT_EQ(terminal_.errors, std::vector<std::string>{});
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
    int rows = std::min(traits_.height, ScreenRows),
        columns = std::min(traits_.width, ScreenColumns);
    int wrong = 0;
    std::string first;
    for (int row = 0; row < rows; ++row) {
      for (int column = 0; column < columns; ++column) {
        std::string what = CellMismatch(
            terminal_.At(row, column), model.data() + row * RowBytes + column * CellBytes, traits_);
        if (what.empty()) continue;
        if (wrong++ == 0)
          first = what + " at " + std::to_string(row) + "," + std::to_string(column);
      }
    }
    EXPECT_EQ(wrong, 0) << "first: " << first;
    bool visible =
        cursorRow >= 0 && cursorRow < rows && cursorColumn >= 0 && cursorColumn < columns;
    EXPECT_EQ(terminal_.cursorVisible, visible);
    if (visible) {
      EXPECT_EQ(terminal_.row, cursorRow);
      EXPECT_EQ(terminal_.column, cursorColumn);
    }
  }

  TerminalTraits traits_;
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

// One step of a random session: a new screen, a few edits, colours only, or a cursor move.
void RandomStep(ScreenMirror& mirror, std::mt19937& random) {
  switch (random() % 6) {
    case 0:
      FillRandom(mirror.model, random);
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
  for (const Setting& setting : Settings) {
    for (TerminalSize size : sizes) {
      SCOPED_TRACE(testing::Message() << "colours " << static_cast<int>(setting.colours)
                                      << " glyphs " << static_cast<int>(setting.glyphs) << " size "
                                      << size.width << "x" << size.height);
      std::mt19937 random(static_cast<unsigned>(size.width));
      ScreenMirror mirror(setting, size.width, size.height);
      FillRandom(mirror.model, random);
      mirror.PresentAndCheck();
      for (int step = 0; step < 60 && !testing::Test::HasFailure(); ++step) {
        RandomStep(mirror, random);
        if (step % 20 == 19) mirror.Invalidate();  // as after a resize: everything again
        mirror.PresentAndCheck();
      }
    }
  }
}

struct Edit {
  int row, column;
  std::uint8_t ch, attribute;
};

struct UpdateCase {
  const char* name;
  std::vector<Edit> edits;
  int cursorRow, cursorColumn;
  std::string expected;
};

// From a blank screen in 07h with the cursor shown at the top left.
const UpdateCase UpdateCases[] = {
    {"nothing changed", {}, 0, 0, ""},
    {"one cell", {{2, 5, 'X', 0x07}}, 0, 0, SYNC_BEGIN ESC "[3;6HX" ESC "[H" SYNC_END},
    {"cursor only", {}, 24, 79, SYNC_BEGIN ESC "[25;80H" SYNC_END},
    {"cursor to a row start", {}, 9, 0, SYNC_BEGIN ESC "[10H" SYNC_END},
    {"cursor off the screen", {}, 25, 0, SYNC_BEGIN ESC "[?25l" SYNC_END},
    {"cursor follows the cells drawn",
     {{0, 30, 'a', 0x07}},
     0,
     31,
     SYNC_BEGIN ESC "[1;31Ha" SYNC_END},
    {"unchanged cells instead of a position",
     {{0, 3, 'a', 0x07}},
     0,
     4,
     SYNC_BEGIN "   a" SYNC_END},
    {"a cell between is sent again",
     {{2, 5, 'X', 0x07}, {2, 7, 'Y', 0x07}},
     2,
     8,
     SYNC_BEGIN ESC "[3;6HX Y" SYNC_END},
    {"far apart: two positions",
     {{2, 5, 'X', 0x07}, {2, 40, 'Y', 0x07}},
     2,
     41,
     SYNC_BEGIN ESC "[3;6HX" ESC "[3;41HY" SYNC_END},
    {"colour between: a position",
     {{2, 5, 'X', 0x07}, {2, 6, ' ', 0x17}, {2, 7, 'Y', 0x07}},
     0,
     0,
     SYNC_BEGIN ESC "[3;6HX" ESC "[48;2;0;0;170m " ESC "[48;2;0;0;0mY" ESC "[H" SYNC_END},
    {"colour only", {{1, 0, ' ', 0x87}}, 1, 1, SYNC_BEGIN ESC "[2H" ESC "[5m " SYNC_END},
};

TEST(ScreenRenderer, SendsOnlyWhatChanged) {
  TerminalTraits traits;
  Screen blank;
  for (int i = 0; i < ScreenRows * ScreenColumns; ++i) Put(blank.data(), i, ' ', 0x07);
  for (const UpdateCase& c : UpdateCases) {
    SCOPED_TRACE(c.name);
    ShownScreen shown;
    std::string out;
    RenderScreenUpdate(shown, blank.data(), 0, 0, traits, out);
    EXPECT_TRUE(out.starts_with(SYNC_BEGIN ESC "[H" ESC "[0;38;2;170;170;170;48;2;0;0;0m "));
    Screen model = blank;
    for (const Edit& e : c.edits)
      Put(model.data(), e.row * ScreenColumns + e.column, e.ch, e.attribute);
    out = "";
    RenderScreenUpdate(shown, model.data(), c.cursorRow, c.cursorColumn, traits, out);
    EXPECT_EQ(out, c.expected);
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

// ---- Line mode ----

constexpr std::uint8_t ConsoleAttribute = 0x07;

class LineMirror {
 public:
  explicit LineMirror(int width, Setting setting = {ColourMode::TrueColour, GlyphSet::Utf8})
      : traits_{setting.colours, setting.glyphs, width, 1, {}}, terminal_(width, 1, true) {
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
    for (int column = 0; column < columns; ++column) {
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
  TerminalTraits traits_;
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
  EXPECT_EQ(line.PresentAndCheck(), ESC "[1D0%");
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
  for (const Setting& setting : Settings) {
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
  for (const Setting& setting : Settings) {
    SCOPED_TRACE(testing::Message()
                 << static_cast<int>(setting.colours) << " " << static_cast<int>(setting.glyphs));
    TerminalTraits traits{setting.colours, setting.glyphs, 80, 25, {}};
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
