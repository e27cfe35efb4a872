/*
 * Turns a frame's character and attribute bytes into one colour number per pixel. CellGlyphs does
 * the searching once: for each of the 256 codes it tries the fonts, then a shape drawn here, then
 * the first font's replacement glyph, and keeps the result as a mask. DrawFrame only reads those
 * masks and picks foreground or background, so one CellGlyphs serves many frames.
 */
#include "exporter/cell_images.h"

#include <optional>

#include "pure/glyphs.h"

namespace exporter {
namespace {

// The line weight of each arm of a box-drawing character: 0 none, 1 single, 2 double.
struct Arms {
  char32_t point;
  std::uint8_t up, right, down, left;
};

// The weights go clockwise from the top: 0x2552 has 0, 2, 1, 0, a double arm to the right and a
// single one down.
constexpr Arms BoxArms[] = {
    {0x2500, 0, 1, 0, 1}, {0x2502, 1, 0, 1, 0}, {0x250C, 0, 1, 1, 0}, {0x2510, 0, 0, 1, 1},
    {0x2514, 1, 1, 0, 0}, {0x2518, 1, 0, 0, 1}, {0x251C, 1, 1, 1, 0}, {0x2524, 1, 0, 1, 1},
    {0x252C, 0, 1, 1, 1}, {0x2534, 1, 1, 0, 1}, {0x253C, 1, 1, 1, 1}, {0x2550, 0, 2, 0, 2},
    {0x2551, 2, 0, 2, 0}, {0x2552, 0, 2, 1, 0}, {0x2553, 0, 1, 2, 0}, {0x2554, 0, 2, 2, 0},
    {0x2555, 0, 0, 1, 2}, {0x2556, 0, 0, 2, 1}, {0x2557, 0, 0, 2, 2}, {0x2558, 1, 2, 0, 0},
    {0x2559, 2, 1, 0, 0}, {0x255A, 2, 2, 0, 0}, {0x255B, 1, 0, 0, 2}, {0x255C, 2, 0, 0, 1},
    {0x255D, 2, 0, 0, 2}, {0x255E, 1, 2, 1, 0}, {0x255F, 2, 1, 2, 0}, {0x2560, 2, 2, 2, 0},
    {0x2561, 1, 0, 1, 2}, {0x2562, 2, 0, 2, 1}, {0x2563, 2, 0, 2, 2}, {0x2564, 0, 2, 1, 2},
    {0x2565, 0, 1, 2, 1}, {0x2566, 0, 2, 2, 2}, {0x2567, 1, 2, 0, 2}, {0x2568, 2, 1, 0, 1},
    {0x2569, 2, 2, 0, 2}, {0x256A, 1, 2, 1, 2}, {0x256B, 2, 1, 2, 1}, {0x256C, 2, 2, 2, 2},
};

class Canvas {
 public:
  Canvas(int width, int height) : width_(width), height_(height), ink_(width * height) {}
  void Fill(int x0, int y0, int x1, int y1) {  // inclusive corners, clipped
    // A range whose end lies before its start fills nothing, so a caller may pass an area that
    // rounded down to no pixels.
    for (int y = std::max(y0, 0); y <= std::min(y1, height_ - 1); ++y)
      for (int x = std::max(x0, 0); x <= std::min(x1, width_ - 1); ++x) ink_[y * width_ + x] = 1;
  }
  // Moves the ink out, so it has to be the last call on a canvas.
  std::vector<std::uint8_t> Take() { return std::move(ink_); }

 private:
  int width_, height_;
  std::vector<std::uint8_t> ink_;
};

// Box lines as the VGA font draws them: a single vertical line two pixels wide at the middle
// columns, a double one as two lines of one pixel; horizontal lines one pixel high. Each arm
// runs from the cell's edge to the far side of the lines it meets, so that corners close.
std::vector<std::uint8_t> DrawBox(const Arms& arms, int width, int height) {
  Canvas canvas(width, height);
  int cx = width / 2, cy = height / 2;
  bool doubleVertical = arms.up == 2 || arms.down == 2;
  bool doubleHorizontal = arms.left == 2 || arms.right == 2;
  // The outer edges of the lines that cross at the middle. In an 8 x 16 cell (cx 4, cy 8) a single
  // vertical covers columns 3-4 and a double one columns 2 and 5; a double horizontal covers rows
  // 7 and 9.
  int leftmost = doubleVertical ? cx - 2 : cx - 1, rightmost = doubleVertical ? cx + 1 : cx;
  int topmost = doubleHorizontal ? cy - 1 : cy, bottommost = doubleHorizontal ? cy + 1 : cy;
  auto vertical = [&](int weight, int y0, int y1) {
    if (weight == 1) canvas.Fill(cx - 1, y0, cx, y1);
    if (weight == 2) {
      canvas.Fill(cx - 2, y0, cx - 2, y1);
      canvas.Fill(cx + 1, y0, cx + 1, y1);
    }
  };
  auto horizontal = [&](int weight, int x0, int x1) {
    if (weight == 1) canvas.Fill(x0, cy, x1, cy);
    if (weight == 2) {
      canvas.Fill(x0, cy - 1, x1, cy - 1);
      canvas.Fill(x0, cy + 1, x1, cy + 1);
    }
  };
  // An arm that meets a crossing line runs on to that line's far edge. For 0x255D in 8 x 16 the
  // upper arm goes down to row 9 and the left arm across to column 5, which closes the outer
  // corner. With nothing to cross, opposite arms overlap at the middle and leave no gap.
  vertical(arms.up, 0, arms.left || arms.right ? bottommost : cy);
  vertical(arms.down, arms.left || arms.right ? topmost : cy, height - 1);
  horizontal(arms.left, 0, arms.up || arms.down ? rightmost : cx);
  horizontal(arms.right, arms.up || arms.down ? leftmost : cx - 1, width - 1);
  return canvas.Take();
}

// Light, medium and dark shade: a quarter, a half and three quarters of the pixels.
std::vector<std::uint8_t> DrawShade(int level, int width, int height) {
  Canvas canvas(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Even rows ink columns 0, 4, ... and odd rows columns 2, 6, ..., one pixel in four.
      bool quarter = (x % 4 == 2 * (y % 2));
      bool half = (x + y) % 2 == 0;
      // The quarter pattern moved by one row and inverted: even rows leave out columns 2, 6, ...
      // and odd rows columns 0, 4, ....
      bool threeQuarters = !(x % 4 == 2 * ((y + 1) % 2));
      if ((level == 1 && quarter) || (level == 2 && half) || (level == 3 && threeQuarters))
        canvas.Fill(x, y, x, y);
    }
  }
  return canvas.Take();
}

// U+2580-U+259F but the shades: halves, eighths and quadrants.
std::optional<std::vector<std::uint8_t>> DrawBlock(char32_t point, int width, int height) {
  Canvas canvas(width, height);
  int mx = width / 2, my = height / 2;
  if (point == 0x2580) {
    canvas.Fill(0, 0, width - 1, my - 1);
  } else if (point >= 0x2581 && point <= 0x2588) {
    int eighths = static_cast<int>(point - 0x2580);
    // Multiplying before dividing keeps the rounding small: three eighths of 14 rows is 42 / 8 =
    // 5, rows 9 to 13. Eight eighths give the full cell at any height.
    canvas.Fill(0, height - eighths * height / 8, width - 1, height - 1);
  } else if (point >= 0x2589 && point <= 0x258F) {
    // These code points run from wide to narrow: 0x2589 is seven eighths, 0x258F one.
    int eighths = static_cast<int>(0x2590 - point);
    canvas.Fill(0, 0, eighths * width / 8 - 1, height - 1);
  } else if (point == 0x2590) {
    canvas.Fill(mx, 0, width - 1, height - 1);
  } else if (point == 0x2594) {
    canvas.Fill(0, 0, width - 1, height / 8 - 1);
  } else if (point == 0x2595) {
    canvas.Fill(width - width / 8, 0, width - 1, height - 1);
  } else if (point >= 0x2596 && point <= 0x259F) {
    // Upper left, upper right, lower left, lower right, from bit 3 down.
    constexpr std::uint8_t Quadrants[10] = {0x2, 0x1, 0x8, 0xB, 0x9, 0xE, 0xD, 0x4, 0x6, 0x7};
    // For example 0x2599 takes entry 3, 0xB: upper left, lower left and lower right.
    std::uint8_t parts = Quadrants[point - 0x2596];
    if (parts & 0x8) canvas.Fill(0, 0, mx - 1, my - 1);
    if (parts & 0x4) canvas.Fill(mx, 0, width - 1, my - 1);
    if (parts & 0x2) canvas.Fill(0, my, mx - 1, height - 1);
    if (parts & 0x1) canvas.Fill(mx, my, width - 1, height - 1);
  } else {
    return std::nullopt;
  }
  return canvas.Take();
}

}  // namespace

std::optional<std::vector<std::uint8_t>> DrawnGlyph(char32_t point, int width, int height) {
  // The shades lie inside the block range but DrawBlock has no case for them, so they must be
  // taken out first.
  if (point >= 0x2591 && point <= 0x2593)
    return DrawShade(static_cast<int>(point - 0x2590), width, height);
  if (point >= 0x2580 && point <= 0x259F) return DrawBlock(point, width, height);
  for (const Arms& arms : BoxArms)
    if (arms.point == point) return DrawBox(arms, width, height);
  return std::nullopt;
}

namespace {

// Code points with a look-alike that console fonts carry more often: the pointers of 10h and 11h.
char32_t LookAlike(char32_t point) {
  // Returns 0 for a code point with no look-alike, which FindGlyph reads as false.
  if (point == 0x25BA) return 0x25B6;
  if (point == 0x25C4) return 0x25C0;
  if (point == 0x00A0) return U' ';  // a font without a no-break space is not short of a glyph
  return 0;
}

struct FontGlyph {
  const PsfFont* font;
  int glyph;
};

// Tries the exact code point in every font before any look-alike, so a later font's own glyph wins
// over an earlier font's substitute. The result points into `fonts` and is valid only while that
// vector is unchanged.
std::optional<FontGlyph> FindGlyph(const std::vector<PsfFont>& fonts, char32_t point,
                                   std::uint8_t code) {
  for (const PsfFont& font : fonts)
    if (auto glyph = font.GlyphFor(point, code)) return FontGlyph{&font, *glyph};
  if (char32_t other = LookAlike(point)) {
    for (const PsfFont& font : fonts)
      if (!font.map.empty())
        if (auto glyph = font.GlyphFor(other, 0)) return FontGlyph{&font, *glyph};
  }
  return std::nullopt;
}

}  // namespace

// Takes the cell size from the first font, so `fonts` must not be empty and the others must match
// its size.
CellGlyphs::CellGlyphs(const std::vector<PsfFont>& fonts, bool nine)
    : width_(fonts.front().width + (nine ? 1 : 0)), height_(fonts.front().height) {
  const int fontWidth = fonts.front().width;
  // The zero fill also serves as the blank ninth column of codes outside C0h-DFh.
  masks_.assign(static_cast<std::size_t>(256) * width_ * height_, 0);
  for (int code = 0; code < 256; ++code) {
    auto byte = static_cast<std::uint8_t>(code);
    char32_t point = host::GlyphCodePoint(byte);
    std::uint8_t* cell = masks_.data() + static_cast<std::size_t>(code) * width_ * height_;
    std::optional<FontGlyph> found = FindGlyph(fonts, point, byte);
    std::optional<std::vector<std::uint8_t>> drawn;
    // Drawn at the font's width, not the cell's, so that the ninth column is added below in the
    // same way for both sources.
    if (!found) drawn = DrawnGlyph(point, fontWidth, height_);
    if (!found && !drawn) {
      replaced_[code] = true;
      found = FontGlyph{&fonts.front(), fonts.front().ReplacementGlyph()};
    }
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < fontWidth; ++x)
        cell[y * width_ + x] =
            found ? found->font->Ink(found->glyph, x, y) : (*drawn)[y * fontWidth + x];
    // Column width_ - 2 is the font's last one; repeating it joins horizontal lines across
    // neighbouring cells.
    if (nine && code >= 0xC0 && code <= 0xDF)
      for (int y = 0; y < height_; ++y)
        cell[y * width_ + width_ - 1] = cell[y * width_ + width_ - 2];
  }
}

std::vector<std::uint8_t> DrawFrame(FrameBytes frame, const CellGlyphs& glyphs, bool ice,
                                    BlinkPhase phase) {
  const int width = glyphs.Width(), height = glyphs.Height();
  const int imageWidth = width * host::ScreenColumns;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(imageWidth) * height *
                                   host::ScreenRows);
  for (int row = 0; row < host::ScreenRows; ++row) {
    for (int col = 0; col < host::ScreenColumns; ++col) {
      std::uint8_t code = frame[row * host::RowBytes + 2 * col];
      std::uint8_t attribute = frame[row * host::RowBytes + 2 * col + 1];
      std::uint8_t foreground = attribute & 0x0F;
      // Attribute 9Eh gives background 9 with `ice`, but background 1 and a blinking cell without
      // it.
      std::uint8_t background = ice ? attribute >> 4 : (attribute >> 4) & 7;
      const bool hidden = !ice && phase == BlinkPhase::Off && (attribute & 0x80);
      // With both colours equal the glyph vanishes and the loop below needs no case for it.
      if (hidden) foreground = background;
      for (int y = 0; y < height; ++y) {
        // The start of pixel row y of this cell: in 8 x 16 cells, row 1, column 2, y 3 gives (16 +
        // 3) * 640 + 16 = 12176.
        std::uint8_t* out =
            pixels.data() + (static_cast<std::size_t>(row) * height + y) * imageWidth + col * width;
        for (int x = 0; x < width; ++x) out[x] = glyphs.Ink(code, x, y) ? foreground : background;
      }
    }
  }
  return pixels;
}

bool HasBlinkingCells(FrameBytes frame, bool ice) {
  if (ice) return false;
  // Starts at 1 and steps by 2 to visit the attribute bytes only.
  for (std::size_t cell = 1; cell < frame.size(); cell += 2)
    if (frame[cell] & 0x80) return true;
  return false;
}

}  // namespace exporter
