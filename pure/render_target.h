#pragma once
// Shared vocabulary of the text screen and the terminal that shows it.
#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace host {

inline constexpr int ScreenColumns = 80;
inline constexpr int ScreenRows = 25;
inline constexpr int CellBytes = 2;
inline constexpr int RowBytes = ScreenColumns * CellBytes;
inline constexpr std::size_t ScreenBytes = ScreenRows * RowBytes;  // 4000

// How the terminal can draw colours: 24-bit, the xterm 256-colour palette, the 16 ANSI colours
// (SGR 30-37 and 90-97), the 8 base colours with bold for bright foregrounds (the Linux console),
// or no colour at all (vt100).
enum class ColourMode { TrueColour, Palette256, Ansi16, Ansi8, Monochrome };

// How the terminal can draw characters: CP437 glyphs in UTF-8, or ASCII look-alikes.
enum class GlyphSet { Utf8, Ascii };

// What the terminal is known to have, from its terminfo entry (or the common emulator set for a
// terminal that terminfo does not know). The bytes sent for each stay the standard ECMA-48/DEC
// forms; a capability only says whether the form may be sent at all.
struct TerminalFeatures {
  bool cursorAddressing = true;  // cup in the ECMA-48 CUP form; false: a plain terminal
  bool alternateScreen = true;   // smcup and rmcup (?1049h / ?1049l)
  bool autowrapControl = true;   // smam and rmam (?7h / ?7l)
  bool hideCursor = true;        // civis (?25l, undone by ?25h)
  bool blink = true;             // blink (SGR 5)
  bool bold = true;              // bold (SGR 1)
  bool reverse = true;           // rev (SGR 7)
  bool underline = true;         // smul (SGR 4)
  bool eraseCharacters = true;   // ech (CSI n X)
  bool backColourErase = true;   // bce: erased cells take the current background
  bool columnAddress = true;     // hpa (CSI n G)
  bool rowAddress = true;        // vpa (CSI n d)
  // xenl: a glyph drawn in the last column leaves the cursor there, and the wrap waits for the
  // next glyph, so a cursor move after the bottom-right cell keeps the terminal from scrolling.
  bool lateWrap = true;
  // Rows that moved: a scrolling region (csr, DECSTBM) scrolled by index / reverse index (ind as
  // a line feed at its bottom, ri as ESC M at its top) or their counted forms (indn SU, rin SD);
  // insert and delete line (il1 and dl1, counted il and dl). Erase to the end of the screen (ed).
  bool scrollRegion = true;
  bool index = true;
  bool reverseIndex = true;
  bool indexCount = true;
  bool reverseIndexCount = true;
  bool insertLine = true;
  bool deleteLine = true;
  bool insertLines = true;
  bool deleteLines = true;
  bool eraseBelow = true;
  // Cells that moved along their row: insert and delete character, single (ich1, dch1: CSI @ and
  // CSI P) and counted (ich, dch).
  bool insertCharacter = true;
  bool deleteCharacter = true;
  bool insertCharacters = true;
  bool deleteCharacters = true;
  bool operator==(const TerminalFeatures&) const = default;
};

struct RenderTarget {
  ColourMode colours = ColourMode::TrueColour;
  GlyphSet glyphs = GlyphSet::Utf8;
  int width = ScreenColumns;  // terminal columns
  int height = ScreenRows;    // terminal rows
  TerminalFeatures caps;
};

// The rows and columns of the model's screen that the terminal shows.
inline int VisibleRows(const RenderTarget& traits) {
  return std::clamp(traits.height, 0, ScreenRows);
}
inline int VisibleColumns(const RenderTarget& traits) {
  return std::clamp(traits.width, 0, ScreenColumns);
}

}  // namespace host
