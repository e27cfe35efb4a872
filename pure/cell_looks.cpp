#include "pure/cell_looks.h"

#include <algorithm>
#include <string_view>

#include "pure/colours.h"
#include "pure/glyphs.h"

namespace host {

GlyphLooks::GlyphLooks(GlyphSet glyphs) {
  for (int ch = 0; ch < 256; ++ch) {
    std::string_view glyph = GlyphBytes(static_cast<std::uint8_t>(ch), glyphs);
    erasable[ch] = glyph == " ";
    ink[ch] = !erasable[ch] && glyph != "\u00A0";
    kind[ch] = erasable[ch]                ? ' '
               : glyphs == GlyphSet::Ascii ? static_cast<std::uint8_t>(glyph[0])
                                           : static_cast<std::uint8_t>(ch);
    inkMask[ch] = ink[ch] ? 0xFF : 0x70;
    length[ch] = static_cast<std::uint8_t>(glyph.size());
    bytes[ch] = {};
    glyph.copy(bytes[ch].data(), std::min(glyph.size(), bytes[ch].size()));
    packed[ch] = static_cast<std::uint32_t>(inkMask[ch] << PackedInk | length[ch] << PackedLength |
                                            (ink[ch] ? 0 : 1) << PackedNoInk |
                                            (erasable[ch] ? 1 : 0) << PackedErasable);
  }
}

const GlyphLooks& LooksOf(GlyphSet glyphs) {
  static const GlyphLooks utf8(GlyphSet::Utf8);
  static const GlyphLooks ascii(GlyphSet::Ascii);
  return glyphs == GlyphSet::Utf8 ? utf8 : ascii;
}

CellSight::CellSight(const RenderTarget& traits)
    : looks_(LooksOf(traits.glyphs)),
      visibleBits_(VisibleAttributeBits(traits.colours, traits.caps)),
      solidBlocks_(traits.colours != ColourMode::Monochrome && traits.glyphs == GlyphSet::Utf8),
      blinkBit_(visibleBits_ & 0x80),
      solidBits_(visibleBits_ & 0x8F) {}

void AttributeChangeLengths::Find(std::size_t slot, int key, int from, int to) {
  keys_[slot] = key;
  lengths_[slot] = AttributeChangeLength(from, to, traits_.colours, traits_.caps);
}

}  // namespace host
