#pragma once
// A small terminal that understands exactly the bytes the renderer may send, and fails on
// anything else, with the oracle of what it must then show. Shared by the renderer's unit tests
// and its fuzz target.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pure/colours.h"
#include "pure/glyphs.h"
#include "pure/render_target.h"
#include "tests/support/terminal_kinds.h"
#include "tests/utf8_decoder.h"
#include "tests/vga_colours.h"

namespace host::testing_terminal {

// A colour as the terminal received it: -1 the default, else a tag and the value.
constexpr int DefaultColour = -1;
inline int Ansi16Colour(int number) {
  return 0x1000 | number;
}
inline int Palette256Colour(int index) {
  return 0x2000 | index;
}
inline int RgbColour(int r, int g, int b) {
  return 0x1000000 | (r << 16) | (g << 8) | b;
}

struct TermCell {
  char32_t point = U'~';  // what the terminal had before: never a glyph in these tests' checks
  int foreground = 0x7777;
  int background = 0x7777;
  bool blink = true;
  bool bold = true;
  bool reverse = true;
  bool underline = true;
};

class MiniTerminal {
 public:
  // `autowrap`: whether the terminal wraps at its last column (it does unless told not to).
  MiniTerminal(const RenderTarget& traits, bool autowrap)
      : traits_(traits),
        width_(traits.width),
        height_(traits.height),
        autowrap_(autowrap),
        cells_(static_cast<std::size_t>(traits.width * traits.height)) {}

  // Starts on a blank line in the default colours, as a shell leaves it.
  void BlankInDefaultColours() {
    for (TermCell& cell : cells_)
      cell = TermCell{U' ', DefaultColour, DefaultColour, false, false, false, false};
    foreground_ = background_ = DefaultColour;
    blink_ = bold_ = reverse_ = underline_ = false;
  }

  // Forgets everything, as a terminal whose state nobody knows.
  void Scramble() {
    for (TermCell& cell : cells_) cell = TermCell{};
    foreground_ = background_ = 0x7777;
    blink_ = bold_ = reverse_ = underline_ = true;
    if (traits_.caps.hideCursor) cursorVisible = !cursorVisible;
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
        if (point >= 0x80 && point <= 0x9F) Fail("C1 code point");
        if (point >= 0x80 && traits_.glyphs == GlyphSet::Ascii) Fail("not ASCII");
        Print(point);
      }
    }
  }

  const TermCell& At(int row, int column) const { return cells_[row * width_ + column]; }
  bool DefaultColoursInForce() const {
    return foreground_ == DefaultColour && background_ == DefaultColour && !blink_ && !bold_ &&
           !reverse_ && !underline_;
  }
  bool WrapPending() const { return pendingWrap_; }

  // Whether no scrolling region is set (none was, or the last was reset).
  bool WholeScreenRegion() const { return !regionSet_; }

  int row = 0, column = 0;
  int scrolls = 0;  // scrolls of the region, and lines inserted or deleted
  int erasesBelow = 0;
  int shifts = 0;  // characters inserted or deleted along a row
  bool cursorVisible = true;
  bool synchronized = false;
  // ?1049h: the normal screen is kept aside until ?1049l. Scrolling and erasing below are only
  // allowed on the alternate screen: a scroll on the normal screen would push the user's text
  // into the scrollback.
  bool alternateScreen = false;
  bool autowrap() const { return autowrap_; }
  int bells = 0;
  int absoluteMoves = 0;  // CUP sequences
  int lineMoves = 0;      // line feeds and wraps
  std::vector<std::string> errors;

 private:
  void Fail(const std::string& what) {
    if (errors.size() < 8) errors.push_back(what);
  }

  void ControlByte(unsigned char byte) {
    if (byte == '\a') {
      ++bells;
      return;
    }
    pendingWrap_ = false;  // every other control byte here moves the cursor
    if (byte == '\r')
      column = 0;
    else if (byte == '\b')
      column = std::max(column - 1, 0);
    else if (byte == '\n')
      LineFeed();
    else
      Fail("control byte " + std::to_string(byte));
  }

  // Down a row. Only after CR: output processing may or may not add one, so a line feed
  // elsewhere leaves the column unknown.
  // At the bottom of a scrolling region that was set, a line feed scrolls the region; at the
  // terminal's bottom row otherwise it would scroll the whole screen, which is never wanted.
  void LineFeed() {
    ++lineMoves;
    if (column != 0) Fail("line feed off the first column");
    if (regionSet_ && row == regionBottom_) {
      Require(traits_.caps.index, "ind");
      return ScrollRegion(regionTop_, regionBottom_, 1);
    }
    if (++row >= height_) {
      Fail("scrolled");
      row = height_ - 1;
    }
  }

  // Reverse index: up a row; at the top of a region that was set, scrolls it down.
  void ReverseIndex() {
    pendingWrap_ = false;
    Require(traits_.caps.reverseIndex, "ri");
    if (regionSet_ && row == regionTop_) return ScrollRegion(regionTop_, regionBottom_, -1);
    if (row == 0) return Fail("scrolled down");
    --row;
  }

  // Moves rows [top, bottom] up by `lines` (down where negative); the lines brought in are
  // blank in the current background where the terminal has background colour erase, else in
  // the default colours.
  void ScrollRegion(int top, int bottom, int lines) {
    ++scrolls;
    if (!alternateScreen) Fail("scrolled the normal screen");
    if (top < 0 || bottom >= height_ || top > bottom) return Fail("scroll outside the terminal");
    int count = std::min(lines < 0 ? -lines : lines, bottom - top + 1);
    auto rowAt = [&](int r) { return cells_.begin() + r * width_; };
    if (lines > 0) {
      std::copy(rowAt(top + count), rowAt(bottom + 1), rowAt(top));
      BlankRows(bottom - count + 1, bottom);
    } else {
      std::copy_backward(rowAt(top), rowAt(bottom + 1 - count), rowAt(bottom + 1));
      BlankRows(top, top + count - 1);
    }
  }

  void BlankRows(int first, int last) {
    bool bce = traits_.caps.backColourErase;
    TermCell blank{U' ',
                   bce ? foreground_ : DefaultColour,
                   bce ? background_ : DefaultColour,
                   false,
                   false,
                   false,
                   false};
    std::fill(cells_.begin() + first * width_, cells_.begin() + (last + 1) * width_, blank);
  }

  // Insert or delete line: the cursor's row must be in the region; the cursor goes to the first
  // column.
  void InsertLines(int count, bool insert) {
    if (row < regionTop_ || row > regionBottom_) return Fail("insert or delete outside the region");
    ScrollRegion(row, regionBottom_, insert ? -count : count);
    column = 0;
  }

  void SetRegion(const std::vector<int>& parameters) {
    Require(traits_.caps.scrollRegion, "csr");
    int top = Parameter(parameters, 0, 1) - 1, bottom = Parameter(parameters, 1, height_) - 1;
    if (top >= bottom || bottom >= height_) return Fail("bad scrolling region");
    regionTop_ = top;
    regionBottom_ = bottom;
    regionSet_ = parameters.size() > 1 || parameters[0] > 0;
    if (!regionSet_ && parameters.size() > 1) Fail("region reset with parameters");
    row = column = 0;  // DECSTBM homes the cursor
  }

  void NextLine() {
    column = 0;
    ++lineMoves;
    if (regionSet_ && row == regionBottom_) Fail("a wrap scrolled the region");
    if (++row >= height_) {
      Fail("scrolled");
      row = height_ - 1;
    }
  }

  void Print(char32_t point) {
    if (pendingWrap_) {
      pendingWrap_ = false;
      NextLine();
    }
    if (row < height_ && column < width_)
      cells_[row * width_ + column] =
          TermCell{point, foreground_, background_, blink_, bold_, reverse_, underline_};
    if (column + 1 < width_)
      ++column;
    else if (autowrap_ && traits_.caps.lateWrap)
      pendingWrap_ = true;
    else if (autowrap_)
      NextLine();
  }

  // Parses ESC [ [?] parameters final; returns the index after it.
  std::size_t ControlSequence(std::string_view bytes, std::size_t at) {
    if (at + 1 < bytes.size() && bytes[at + 1] == 'M') {
      ReverseIndex();
      return at + 2;
    }
    if (at + 1 >= bytes.size() || bytes[at + 1] != '[') {
      Fail("ESC without [");
      return at + 1;
    }
    at += 2;
    bool privateMode = at < bytes.size() && bytes[at] == '?';
    if (privateMode) ++at;
    std::vector<int> parameters{-1};
    for (; at < bytes.size() &&
           (std::isdigit(static_cast<unsigned char>(bytes[at])) || bytes[at] == ';');
         ++at) {
      if (bytes[at] == ';')
        parameters.push_back(-1);
      else
        parameters.back() =
            std::min(std::max(parameters.back(), 0) * 10 + (bytes[at] - '0'), 100000);
    }
    if (at >= bytes.size()) {
      Fail("unfinished sequence");
      return at;
    }
    // A cursor move or an erase ends a pending wrap; colours and modes leave it.
    wrapWasPending_ = pendingWrap_;
    if (!privateMode && bytes[at] != 'm') pendingWrap_ = false;
    if (privateMode)
      Mode(parameters, bytes[at]);
    else
      Command(parameters, bytes[at]);
    return at + 1;
  }

  static int Parameter(const std::vector<int>& parameters, std::size_t i, int fallback) {
    return i < parameters.size() && parameters[i] > 0 ? parameters[i] : fallback;
  }

  void Require(bool present, const char* what) {
    if (!present) Fail(std::string("not on this terminal: ") + what);
  }

  void Command(const std::vector<int>& parameters, char final) {
    int count = Parameter(parameters, 0, 1);
    switch (final) {
      case 'H':
        row = count - 1;
        column = Parameter(parameters, 1, 1) - 1;
        ++absoluteMoves;
        if (row >= height_ || column >= width_) Fail("position off the terminal");
        break;
      case 'A':
        row = std::max(row - count, 0);
        break;
      case 'B':
        row = std::min(row + count, height_ - 1);
        break;
      case 'C':
        column = std::min(column + count, width_ - 1);
        break;
      case 'D':
        column = std::max(column - count, 0);
        break;
      case 'G':
        Require(traits_.caps.columnAddress, "HPA");
        column = std::min(count, width_) - 1;
        break;
      case 'd':
        Require(traits_.caps.rowAddress, "VPA");
        row = std::min(count, height_) - 1;
        break;
      case 'K':
        Erase(width_ - column);
        break;
      case 'X':
        Require(traits_.caps.eraseCharacters, "ECH");
        Erase(count);
        break;
      case 'J':
        if (Parameter(parameters, 0, 0) == 2) {
          EraseScreen();
          break;
        }
        if (parameters[0] > 0) return Fail("erase of another part of the screen");
        Require(traits_.caps.eraseBelow, "ed");
        if (!alternateScreen) Fail("erased below on the normal screen");
        ++erasesBelow;
        Erase(width_ - column);
        for (int r = row + 1; r < height_; ++r) {
          ScopedRow at(*this, r);
          Erase(width_);
        }
        break;
      case 'r':
        SetRegion(parameters);
        break;
      case 'S':
      case 'T':
        Require(final == 'S' ? traits_.caps.indexCount : traits_.caps.reverseIndexCount,
                final == 'S' ? "indn" : "rin");
        if (row < regionTop_ || row > regionBottom_) Fail("scrolled from outside the region");
        ScrollRegion(regionTop_, regionBottom_, final == 'S' ? count : -count);
        break;
      case 'L':
      case 'M':
        if (parameters[0] >= 0)
          Require(final == 'L' ? traits_.caps.insertLines : traits_.caps.deleteLines,
                  final == 'L' ? "il" : "dl");
        else
          Require(final == 'L' ? traits_.caps.insertLine : traits_.caps.deleteLine,
                  final == 'L' ? "il1" : "dl1");
        InsertLines(count, final == 'L');
        break;
      case '@':
      case 'P':
        if (parameters[0] >= 0)
          Require(final == '@' ? traits_.caps.insertCharacters : traits_.caps.deleteCharacters,
                  final == '@' ? "ich" : "dch");
        else
          Require(final == '@' ? traits_.caps.insertCharacter : traits_.caps.deleteCharacter,
                  final == '@' ? "ich1" : "dch1");
        ShiftCharacters(count, final == '@');
        break;
      case 'm':
        SelectRendition(parameters);
        break;
      default:
        Fail(std::string("unknown sequence ") + final);
    }
  }

  // Erases `count` cells from the cursor, which stays: in the current background where the
  // terminal has background colour erase, else in the default one; never reversed or
  // underlined (whether a terminal erases in those differs from one to the next).
  void Erase(int count) {
    Require(traits_.caps.backColourErase || traits_.colours == ColourMode::Monochrome,
            "erase in colour");
    if (reverse_ || underline_) Fail("erase in reverse video or underlined");
    if (row >= height_) return;
    int background = traits_.caps.backColourErase ? background_ : DefaultColour;
    for (int c = column; c < std::min(column + count, width_); ++c)
      cells_[row * width_ + c] =
          TermCell{U' ', foreground_, background, false, false, false, false};
  }

  // Insert or delete `count` characters at the cursor, which stays: the cells from it to the
  // row's end move right (those pushed past the end are lost) or left; the cells brought in are
  // blank as a scroll's lines are. Only on the alternate screen, and never with a wrap pending
  // (terminals differ on where the cursor then is).
  void ShiftCharacters(int count, bool insert) {
    ++shifts;
    if (!alternateScreen) Fail("shifted characters on the normal screen");
    if (wrapWasPending_) Fail("shifted characters with a wrap pending");
    if (row >= height_) return;
    count = std::min(count, width_ - column);
    auto at = cells_.begin() + row * width_;
    if (insert)
      std::copy_backward(at + column, at + width_ - count, at + width_);
    else
      std::copy(at + column + count, at + width_, at + column);
    bool bce = traits_.caps.backColourErase;
    TermCell blank{U' ',
                   bce ? foreground_ : DefaultColour,
                   bce ? background_ : DefaultColour,
                   false,
                   false,
                   false,
                   false};
    int first = insert ? column : width_ - count;
    std::fill(at + first, at + first + count, blank);
  }

  // ED 2: every cell blank, in the current background where the terminal has background colour
  // erase; the cursor stays.
  void EraseScreen() {
    if (!traits_.caps.backColourErase && background_ != DefaultColour) Fail("erase in colour");
    int background = traits_.caps.backColourErase ? background_ : DefaultColour;
    for (TermCell& cell : cells_) cell = TermCell{U' ', foreground_, background, false, false};
  }

  // ?1049h keeps the normal screen and its cursor aside and shows a blank alternate screen;
  // ?1049l brings them back.
  void SwitchScreen(bool alternate) {
    if (alternate == alternateScreen) return;
    alternateScreen = alternate;
    if (alternate) {
      normalCells_ = cells_;
      normalRow_ = row;
      normalColumn_ = column;
      for (TermCell& cell : cells_)
        cell = TermCell{U' ', DefaultColour, DefaultColour, false, false};
    } else {
      cells_ = normalCells_;
      row = normalRow_;
      column = normalColumn_;
    }
  }

  void Mode(const std::vector<int>& parameters, char final) {
    bool on = final == 'h';
    if (final != 'h' && final != 'l') return Fail("unknown mode command");
    for (int mode : parameters) {
      if (mode == 2026) {
        synchronized = on;
      } else if (mode == 25) {
        Require(traits_.caps.hideCursor, "civis");
        cursorVisible = on;
      } else if (mode == 1049) {
        Require(traits_.caps.alternateScreen, "smcup");
        SwitchScreen(on);
      } else if (mode == 7) {
        Require(traits_.caps.autowrapControl, "rmam");
        autowrap_ = on;
      } else {
        Fail("unknown mode " + std::to_string(mode));
      }
    }
  }

  void SelectRendition(const std::vector<int>& parameters) {
    ColourMode mode = traits_.colours;
    bool ansi = mode == ColourMode::Ansi16 || mode == ColourMode::Ansi8;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      int p = std::max(parameters[i], 0);
      bool monochrome = mode == ColourMode::Monochrome;
      if (p == 0) {
        foreground_ = background_ = DefaultColour;
        blink_ = bold_ = reverse_ = underline_ = false;
      } else if (p == 5 || p == 25) {
        Require(traits_.caps.blink, "blink");
        // A vt100 knows no SGR 22, 24, 25 or 27: only a reset turns an attribute off.
        Require(p == 5 || !monochrome, "SGR 25");
        blink_ = p == 5;
      } else if (p == 1 || p == 22) {
        Require((mode == ColourMode::Ansi8 || monochrome) && traits_.caps.bold, "bold");
        Require(p == 1 || !monochrome, "SGR 22");
        bold_ = p == 1;
      } else if (p == 7) {
        Require(monochrome && traits_.caps.reverse, "reverse video");
        reverse_ = true;
      } else if (p == 4) {
        Require(monochrome && traits_.caps.underline, "underline");
        underline_ = true;
      } else if (p >= 30 && p <= 37) {
        Require(ansi, "ANSI colour");
        foreground_ = Ansi16Colour(p - 30);
      } else if (p >= 90 && p <= 97) {
        Require(mode == ColourMode::Ansi16, "bright ANSI colour");
        foreground_ = Ansi16Colour(p - 90 + 8);
      } else if (p >= 40 && p <= 47) {
        Require(ansi, "ANSI colour");
        background_ = Ansi16Colour(p - 40);
      } else if (p >= 100 && p <= 107) {
        Require(mode == ColourMode::Ansi16, "bright ANSI background");
        background_ = Ansi16Colour(p - 100 + 8);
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
    if (kind == 5) {
      Require(traits_.colours == ColourMode::Palette256, "256 colours");
      return Palette256Colour(next());
    }
    if (kind != 2) {
      Fail("bad extended colour");
      return 0;
    }
    Require(traits_.colours == ColourMode::TrueColour, "24-bit colour");
    int r = next(), g = next(), b = next();
    return RgbColour(r, g, b);
  }

  // Erases on another row with the cursor's column 0, then puts the cursor back.
  struct ScopedRow {
    ScopedRow(MiniTerminal& terminal, int r)
        : terminal_(terminal), row_(terminal.row), column_(terminal.column) {
      terminal.row = r;
      terminal.column = 0;
    }
    ~ScopedRow() {
      terminal_.row = row_;
      terminal_.column = column_;
    }
    MiniTerminal& terminal_;
    int row_, column_;
  };

  RenderTarget traits_;
  int width_, height_;
  bool autowrap_;
  int regionTop_ = 0, regionBottom_ = height_ - 1;
  bool regionSet_ = false;
  std::vector<TermCell> cells_;
  std::vector<TermCell> normalCells_;
  int normalRow_ = 0, normalColumn_ = 0;
  bool pendingWrap_ = false;
  bool wrapWasPending_ = false;  // a wrap was pending when the sequence being run began
  int foreground_ = 0x7777, background_ = 0x7777;
  bool blink_ = true, bold_ = true, reverse_ = true, underline_ = true;
};

// ---- What the terminal should show: what the eye sees ----

inline int ExpectedColour(int vga, ColourMode mode) {
  if (mode == ColourMode::Monochrome) return DefaultColour;
  const VgaColourRow& colour = VgaColours[static_cast<std::size_t>(vga)];
  const int ansi = static_cast<int>(colour.ansi);
  if (mode == ColourMode::Ansi8) return Ansi16Colour(ansi);
  if (mode == ColourMode::Ansi16) return Ansi16Colour(ansi | (vga & 8));
  if (mode == ColourMode::Palette256) return Palette256Colour(static_cast<int>(colour.palette));
  const auto rgb = colour.rgb;
  return RgbColour(static_cast<int>(rgb >> 16), static_cast<int>((rgb >> 8) & 0xFF),
                   static_cast<int>(rgb & 0xFF));
}

inline char32_t ExpectedPoint(std::uint8_t ch, GlyphSet glyphs) {
  return glyphs == GlyphSet::Utf8 ? GlyphCodePoint(ch)
                                  : static_cast<char32_t>(GlyphBytes(ch, glyphs)[0]);
}

// A glyph without ink: the cell shows its background alone.
inline bool IsBlankPoint(char32_t point) {
  return point == U' ' || point == U'\u00A0';
}

// A VGA colour's grey level on a monochrome monitor: 30% red, 59% green, 11% blue.
inline int GreyLevel(int vga) {
  const std::uint32_t rgb = VgaColours[static_cast<std::size_t>(vga)].rgb;
  return 30 * static_cast<int>(rgb >> 16) + 59 * static_cast<int>((rgb >> 8) & 0xFF) +
         11 * static_cast<int>(rgb & 0xFF);
}

// Without colour, as a PC monochrome monitor shows the attribute: the glyph; reverse video where
// the background is lighter than the foreground and underline for blue on black, also on a
// blank; bold for a bright foreground and blink wherever the glyph has ink. Each only where the
// terminal has it; a cell in `defaults` plain.
inline std::string MonochromeMismatch(const TermCell& shown, std::uint8_t attribute, bool blank,
                                      const TerminalFeatures& caps, bool defaults) {
  const int foreground = attribute & 15, background = (attribute >> 4) & 7;
  const bool reverse = !defaults && caps.reverse && GreyLevel(background) > GreyLevel(foreground);
  const bool underline = !defaults && caps.underline && (foreground & 7) == 1 && background == 0;
  const bool bold = !defaults && caps.bold && (foreground & 8) != 0;
  const bool blink = !defaults && caps.blink && (attribute & 0x80) != 0;
  if (shown.foreground != DefaultColour || shown.background != DefaultColour) return "colour";
  if (shown.reverse != reverse) return "reverse video";
  if (shown.underline != underline) return "underline";
  if (blank) return "";
  if (shown.bold != bold) return "bold";
  if (shown.blink != blink) return "blink";
  return "";
}

// Empty when the terminal cell shows the model cell as the eye sees it in every phase of a
// blink: the same glyph (a space and a no-break space are two), the same background, and
// wherever the glyph has ink the same foreground, bold and blink. A full block that does not
// blink must have its foreground as its background too (font seams show the background), and
// a blinking one its real background (its off phase shows it). Cells in `defaultAttribute`
// must show the terminal's default colours.
inline std::string CellMismatch(const TermCell& shown, const std::uint8_t* cell,
                                const RenderTarget& traits, int defaultAttribute = -1) {
  bool defaults = cell[1] == defaultAttribute;
  char32_t point = ExpectedPoint(cell[0], traits.glyphs);
  if (shown.point != point) return "character";
  if (traits.colours == ColourMode::Monochrome)
    return MonochromeMismatch(shown, cell[1], IsBlankPoint(point), traits.caps, defaults);
  if (shown.reverse || shown.underline) return "reverse video or underline in colour";
  bool blinks = traits.caps.blink && (cell[1] & 0x80) != 0;
  bool solid = point == U'\u2588' && !blinks;
  int backgroundVga = solid ? cell[1] & 15 : (cell[1] >> 4) & 7;
  int background = defaults ? DefaultColour : ExpectedColour(backgroundVga, traits.colours);
  if (solid && !defaults && shown.background != background) return "full block's background";
  if (shown.background != background) return "background";
  if (IsBlankPoint(point)) return "";
  int foreground = defaults ? DefaultColour : ExpectedColour(cell[1] & 15, traits.colours);
  bool bold =
      !defaults && traits.colours == ColourMode::Ansi8 && traits.caps.bold && (cell[1] & 0x08) != 0;
  bool blink = !defaults && traits.caps.blink && (cell[1] & 0x80) != 0;
  if (shown.foreground != foreground) return "foreground";
  if (shown.bold != bold) return "bold";
  if (shown.blink != blink) return "blink";
  return "";
}

// Whether a terminal of `traits` can be shown the bottom-right cell at all: one that wraps at
// once and cannot be told not to would scroll on it.
inline bool CornerDrawable(const RenderTarget& traits) {
  return traits.caps.autowrapControl || traits.caps.lateWrap || traits.width > ScreenColumns ||
         traits.height > ScreenRows;
}

// Empty when the terminal shows the model's cells that fit on it; else the first difference.
inline std::string ScreenMismatch(const MiniTerminal& terminal, const std::uint8_t* model,
                                  const RenderTarget& traits) {
  int rows = std::min(traits.height, ScreenRows), columns = std::min(traits.width, ScreenColumns);
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      if (row == rows - 1 && column == columns - 1 && !CornerDrawable(traits)) continue;
      std::string what = CellMismatch(terminal.At(row, column),
                                      model + row * RowBytes + column * CellBytes, traits);
      if (!what.empty()) return what + " at " + std::to_string(row) + "," + std::to_string(column);
    }
  }
  return "";
}

}  // namespace host::testing_terminal
