#pragma once
// PC console fonts in the PSF 1 and PSF 2 formats, gzipped or not: bytes in, glyphs out.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace exporter {

// The most bytes a font file (gzipped or not) may hold, and may inflate to: far above any
// console font.
inline constexpr std::size_t MaxFontBytes = 16u << 20;

struct PsfFont {
  int width = 0;
  int height = 0;
  int glyphCount = 0;
  int rowBytes = 0;                           // bytes of one glyph row, the leftmost pixel in bit 7
  std::vector<std::uint8_t> bitmaps;          // glyphCount glyphs of height rows
  std::vector<std::pair<char32_t, int>> map;  // code point to glyph, sorted; empty: no table

  // The glyph for `point`, from the font's table; without a table the glyph at the CP437
  // position `code`. Empty when the font lacks it.
  std::optional<int> GlyphFor(char32_t point, std::uint8_t code) const;
  // The glyph a character the font lacks is drawn with: U+FFFD, else "?", else glyph 0.
  int ReplacementGlyph() const;
  bool Ink(int glyph, int x, int y) const {
    return (bitmaps[(glyph * height + y) * rowBytes + x / 8] & (0x80 >> (x % 8))) != 0;
  }
};

// The font in `bytes` (gunzipped first when they are gzip data); empty with `error` set when
// they are not a usable font.
std::optional<PsfFont> ParsePsfFont(std::span<const std::uint8_t> bytes, std::string& error);

// `bytes` inflated from gzip; empty with `error` set when they are broken or too large.
std::optional<std::vector<std::uint8_t>> Gunzip(std::span<const std::uint8_t> bytes,
                                                std::string& error);

}  // namespace exporter
