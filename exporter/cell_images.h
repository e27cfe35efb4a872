#pragma once
// Frames drawn as pixels: each of the 256 character codes as a cell mask taken from a console
// font, or drawn as lines and areas where the font lacks a block, shade or box-drawing glyph.
#include <array>
#include <cstdint>
#include <vector>

#include "exporter/psf_font.h"
#include "exporter/text_writers.h"

namespace exporter {

// The ink of every character code in cells of width x height pixels.
class CellGlyphs {
 public:
  // Each glyph comes from the first of `fonts` (one size, at least one) that has it, under its
  // own code point or a look-alike. With `nine` the cells get a ninth column: a copy of the
  // eighth for the line-drawing codes C0h-DFh, blank for the others, as the VGA drew them.
  CellGlyphs(const std::vector<PsfFont>& fonts, bool nine);

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Whether code `code` has ink at (x, y) of its cell.
  bool Ink(std::uint8_t code, int x, int y) const {
    return masks_[(static_cast<std::size_t>(code) * height_ + y) * width_ + x] != 0;
  }
  // Whether the font lacked code's glyph and its replacement glyph stands in.
  bool Replaced(std::uint8_t code) const { return replaced_[code]; }

 private:
  int width_;
  int height_;
  std::vector<std::uint8_t> masks_;  // 256 cells of height rows of width bytes, 1 for ink
  std::array<bool, 256> replaced_{};
};

// The ink of a block element, shade or box-drawing character drawn in a width x height cell;
// empty when `point` is none of those.
std::optional<std::vector<std::uint8_t>> DrawnGlyph(char32_t point, int width, int height);

// The two halves of the VGA's blink: the blinking cells' glyphs shown, or their background alone.
enum class BlinkPhase { On, Off };

// The frame as 80 x 25 cells of VGA colour numbers (0-15), row by row. Without `ice` bit 7 is
// blink, drawn in `phase`; with it, a bright background.
std::vector<std::uint8_t> DrawFrame(FrameBytes frame, const CellGlyphs& glyphs, bool ice,
                                    BlinkPhase phase = BlinkPhase::On);

// Whether the frame has a cell that blinks (bit 7 without `ice`): its two phases differ.
bool HasBlinkingCells(FrameBytes frame, bool ice);

}  // namespace exporter
