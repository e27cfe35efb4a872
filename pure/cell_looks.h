#pragma once
// What the eye tells apart of each character code's glyph, in tables built once per glyph set:
// the renderer compares, prices and draws cells by them. Pure: no I/O.
#include <array>
#include <cstddef>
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
  std::array<std::uint8_t, 256> inkMask;  // the attribute bits that can show: 0x70 without ink
  std::array<std::uint8_t, 256> length;
  std::array<std::array<char, 4>, 256> bytes;  // the glyph's first `length` bytes
  // The same in one word, for pricing many cells fast: inkMask (bits 8-15), length (16-18), no
  // ink (bit 19), erasable (bit 20).
  std::array<std::uint32_t, 256> packed;
  static constexpr int PackedInk = 8, PackedLength = 16, PackedNoInk = 19, PackedErasable = 20;

  explicit GlyphLooks(GlyphSet glyphs);
  bool Blank(std::uint8_t ch) const { return !ink[ch]; }
  bool Erasable(std::uint8_t ch) const { return erasable[ch]; }
};

// The tables of `glyphs`, built at the first call.
const GlyphLooks& LooksOf(GlyphSet glyphs);

// Which attribute bits of a cell show on a terminal, and so which cells look alike there. The
// background always shows: in a blink's off phase, and at the edges of a glyph, which terminals
// blend with it. A blank has no foreground and nothing that blinks. A full block that does not
// blink, drawn in colour, is drawn with its background equal to its foreground: it shows its
// foreground alone, edge to edge, and two such blocks that differ only in background look the
// same.
class CellSight {
 public:
  explicit CellSight(const RenderTarget& traits);

  // The bits that show in a cell of glyph `ch` that is not a solid block.
  int InkBits(std::uint8_t ch) const { return visibleBits_ & looks_.inkMask[ch]; }
  bool IsSolidBlock(const std::uint8_t* cell) const {
    return solidBlocks_ && cell[0] == 0xDB && (cell[1] & blinkBit_) == 0;
  }
  // The bits that show in `cell`.
  int ShownBits(const std::uint8_t* cell) const {
    return IsSolidBlock(cell) ? solidBits_ : InkBits(cell[0]);
  }
  // Whether `a` would look different from `b`, drawn where `b` is shown.
  bool Differ(const std::uint8_t* a, const std::uint8_t* b) const {
    if (a[0] == b[0] && a[1] == b[1]) return false;
    return looks_.kind[a[0]] != looks_.kind[b[0]] || ((a[1] ^ b[1]) & ShownBits(a)) != 0;
  }
  const GlyphLooks& Looks() const { return looks_; }
  int VisibleBits() const { return visibleBits_; }

 private:
  const GlyphLooks& looks_;
  int visibleBits_;
  bool solidBlocks_;
  int blinkBit_, solidBits_;
};

// The bytes of changing the attribute in force (-1: unknown) to another on a terminal, the
// pairs met last kept: an update prices its few colour changes many times over.
class AttributeChangeLengths {
 public:
  explicit AttributeChangeLengths(const RenderTarget& traits) : traits_(traits) { keys_.fill(-1); }
  int Of(int from, int to) {
    int key = (from + 1) << 8 | to;
    std::size_t slot = static_cast<std::size_t>(key * 0x9E5 >> 4) % Slots;
    if (keys_[slot] != key) Find(slot, key, from, to);
    return lengths_[slot];
  }

 private:
  static constexpr std::size_t Slots = 64;
  void Find(std::size_t slot, int key, int from, int to);
  const RenderTarget& traits_;
  std::array<int, Slots> keys_, lengths_;
};

}  // namespace host
