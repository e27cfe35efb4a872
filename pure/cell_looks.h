#pragma once
// What the eye tells apart of each character code's glyph, in tables built once per glyph set:
// the renderer compares, prices and draws cells by them. Pure: no I/O.
#include <array>
#include <cstdint>

#include "pure/render_target.h"

namespace host {

// Equal kinds look the same (the glyphs sent as one space are one kind; ASCII look-alikes are
// their byte); whether a glyph has ink (a space and a no-break space have none: the cell shows
// only its background); whether an erase draws it (only the space: a no-break space copies
// differently); and each glyph's bytes.
struct GlyphLooks {
  std::array<std::uint8_t, 256> kind;
  std::array<bool, 256> ink;
  std::array<bool, 256> erasable;
  std::array<std::uint8_t, 256> length;
  std::array<std::array<char, 4>, 256> bytes;  // the glyph's first `length` bytes

  explicit GlyphLooks(GlyphSet glyphs);
  bool Blank(std::uint8_t ch) const { return !ink[ch]; }
  bool Erasable(std::uint8_t ch) const { return erasable[ch]; }
};

// The tables of `glyphs`, built at the first call.
const GlyphLooks& LooksOf(GlyphSet glyphs);

}  // namespace host
