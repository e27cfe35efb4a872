#pragma once
// Shared vocabulary of the text screen and the terminal that shows it.
#include <cstddef>
#include <cstdint>

namespace host {

inline constexpr int ScreenColumns = 80;
inline constexpr int ScreenRows = 25;
inline constexpr int CellBytes = 2;
inline constexpr int RowBytes = ScreenColumns * CellBytes;
inline constexpr std::size_t ScreenBytes = ScreenRows * RowBytes;  // 4000

// How the terminal can draw colours.
enum class ColourMode { TrueColour, Palette256, Ansi16 };

// How the terminal can draw characters: CP437 glyphs in UTF-8, or ASCII look-alikes.
enum class GlyphSet { Utf8, Ascii };

struct TerminalTraits {
  ColourMode colours = ColourMode::TrueColour;
  GlyphSet glyphs = GlyphSet::Utf8;
  int width = ScreenColumns;   // terminal columns
  int height = ScreenRows;     // terminal rows
};

}  // namespace host
