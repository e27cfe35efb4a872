/*
 * Makes test frames as pairs of bytes, character then attribute, and derives the cell a terminal
 * should hold for each pair. MakeFrame picks its characters from the same table that ExpectedPoint
 * searches, so what is written and what is expected stay in step. FrameDifferences compares one
 * captured screen with a frame; ShowsFrame repeats the capture through WaitUntil until no cell
 * differs. The shell's record files are polled in the same way, with a final line end as the sign
 * that a file is complete.
 */
#include "tests/e2e/frames.h"

#include <array>
#include <cstdio>

#include "tests/vga_colours.h"

namespace e2e {
namespace {

// The glyph characters of the frames, with the Unicode code point of their CP437 glyph.
struct Glyph {
  std::uint8_t code;
  char32_t point;
};
constexpr std::array<Glyph, 33> Glyphs = {{
    {0x00, U' '},      {0x20, U' '},      {'A', U'A'},       {'z', U'z'},       {'0', U'0'},
    {'#', U'#'},       {'~', U'~'},       {'\\', U'\\'},     {0x01, U'\u263A'}, {0x07, U'\u2022'},
    {0x08, U'\u25D8'}, {0x0A, U'\u25D9'}, {0x0D, U'\u266A'}, {0x10, U'\u25BA'}, {0x18, U'\u2191'},
    {0x1B, U'\u2190'}, {0x1E, U'\u25B2'}, {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x9B, U'\u00A2'},
    {0x9C, U'\u00A3'}, {0xAE, U'\u00AB'}, {0xB0, U'\u2591'}, {0xB2, U'\u2593'}, {0xBA, U'\u2551'},
    {0xC4, U'\u2500'}, {0xC9, U'\u2554'}, {0xCD, U'\u2550'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'},
    {0xE3, U'\u03C0'}, {0xF9, U'\u2219'}, {0xFE, U'\u25A0'},
}};

std::uint8_t FrameCharacter(int index, FrameCharacters characters) {
  // The remainder 0 to 93 covers '!' (33) to '~' (126), so index 94 gives '!' again and a space
  // never appears. The index must not be negative, or the character would fall below '!'.
  if (characters == FrameCharacters::Ascii) return static_cast<std::uint8_t>('!' + index % 94);
  return Glyphs[index % Glyphs.size()].code;
}

// The blocks, shades and the no-break space, which the frames of MakeFrame leave out.
constexpr std::array<Glyph, 6> BlockGlyphs = {{
    {0xB1, U'\u2592'},
    {0xDC, U'\u2584'},
    {0xDD, U'\u258C'},
    {0xDE, U'\u2590'},
    {0xDF, U'\u2580'},
    {0xFF, U'\u00A0'},
}};

char32_t ExpectedPoint(std::uint8_t code) {
  for (const Glyph& glyph : Glyphs)
    if (glyph.code == code) return glyph.point;
  for (const Glyph& glyph : BlockGlyphs)
    if (glyph.code == code) return glyph.point;
  // Holds only where CP437 and Unicode agree. A frame character outside that range needs a table
  // entry first: 0xB3 would otherwise be expected as U+00B3, not as its line glyph.
  return code;  // printable ASCII
}

// A VGA colour number as the terminal holds it.
Colour ExpectedColour(int vga, ColourDepth depth) {
  // `vga` indexes the table unchecked; ExpectedCell masks its numbers to 0 to 15 beforehand.
  const VgaColourRow& colour = VgaColours[vga];
  switch (depth) {
    case ColourDepth::TrueColour:
      return Colour::Rgb(colour.rgb);
    case ColourDepth::Palette256:
      return Colour::Palette(colour.palette);
    case ColourDepth::Ansi16:
      break;
    case ColourDepth::Monochrome:
      return Colour{};
  }
  // Only Ansi16 gets here. Bit 3 of the VGA number selects the bright half: 12 adds 8 to the
  // table's value, 4 adds nothing.
  return Colour::Palette(colour.ansi | static_cast<std::uint32_t>(vga & 8));
}

// A VGA colour's grey on a monochrome monitor: 30% red, 59% green, 11% blue.
std::uint32_t Grey(int vga) {
  const std::uint32_t rgb = VgaColours[vga].rgb;
  // The weights are whole percents and the sum is not divided by 100, so the result serves only
  // for comparison: 0xAA0000 gives 30 * 170 = 5100, 0x0000AA gives 1870.
  return 30 * (rgb >> 16) + 59 * ((rgb >> 8) & 0xFF) + 11 * (rgb & 0xFF);
}

// A full block that does not blink is its foreground edge to edge, the seams between cells
// included: its background is that colour too. A blinking one shows its own in the off phase.
Cell ExpectedCell(std::uint8_t code, std::uint8_t attribute, ColourDepth depth) {
  const bool blink = (attribute & 0x80) != 0;
  // Monochrome is left out because its reverse flag below has to be worked out from the
  // attribute's own background.
  const bool solid = code == 0xDB && !blink && depth != ColourDepth::Monochrome;
  // Bit 7 is the blink bit, which leaves three bits for the background: 0x9E is blinking,
  // foreground 14, background 1. A full block with 0x1E gets 14 for both.
  const int fg = attribute & 0x0F, bg = solid ? fg : (attribute >> 4) & 0x07;
  Cell cell{ExpectedPoint(code), ExpectedColour(fg, depth), ExpectedColour(bg, depth), blink};
  if (depth == ColourDepth::Monochrome) {
    cell.bold = (fg & 8) != 0;
    // Foregrounds 1 and 9 on background 0 are underlined; 9 is bold as well.
    cell.underline = (fg & 7) == 1 && bg == 0;
    // The comparison is strict, so equal greys are not reversed.
    cell.reverse = Grey(bg) > Grey(fg);
  }
  return cell;
}

std::string DescribeCell(const Cell& cell) {
  char point[16];
  std::snprintf(point, sizeof point, "U+%04X", static_cast<unsigned>(cell.ch));
  return std::string(point) + " fg " + Describe(cell.fg) + " bg " + Describe(cell.bg) +
         (cell.blink ? " blink" : "") + (cell.bold ? " bold" : "") +
         (cell.underline ? " underline" : "") + (cell.reverse ? " reverse" : "");
}

}  // namespace

Bytes MakeFrame(int seed, FrameCharacters characters) {
  Bytes frame(FrameSize);
  for (int cell = 0; cell < FrameRows * FrameColumns; ++cell) {
    // 5 shares no factor with the 33 glyphs or the 94 ASCII characters, so the steps reach every
    // one of them. Seeds 0 and 3 give the same glyphs (3 * 11 = 33), so the attributes must tell
    // such frames apart.
    frame[2 * cell] = FrameCharacter(cell * 5 + seed * 11, characters);
    // The cast keeps the value modulo 256. As 3 is odd, any 256 cells in a row hold all
    // attributes; as 101 is odd, two seeds share a cell's attribute only when they are a multiple
    // of 256 apart.
    frame[2 * cell + 1] = static_cast<std::uint8_t>(cell * 3 + seed * 101);
  }
  return frame;
}

std::vector<std::string> FrameDifferences(const Screen& screen, const Bytes& frame,
                                          ColourDepth depth, int rows, int columns) {
  std::vector<std::string> differences;
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < columns; ++col) {
      // Frame rows stay FrameColumns apart even when fewer columns are compared: row 1, column 2
      // is at 2 * 82 = 164.
      const int offset = 2 * (row * FrameColumns + col);
      const Cell want = ExpectedCell(frame[offset], frame[offset + 1], depth);
      const Cell& got = screen.At(row, col);
      if (LooksTheSame(want, got)) continue;
      differences.push_back("row " + std::to_string(row) + " col " + std::to_string(col) +
                            ": want " + DescribeCell(want) + ", got " + DescribeCell(got));
    }
  }
  return differences;
}

testing::AssertionResult ShowsFrame(const TmuxSession& session, const Bytes& frame,
                                    ColourDepth depth, int rows, int columns) {
  // Declared outside the lambda so that the last capture's differences are still there for the
  // failure message.
  std::vector<std::string> differences;
  if (WaitUntil([&] {
        differences = FrameDifferences(session.Capture(), frame, depth, rows, columns);
        return differences.empty();
      })) {
    return testing::AssertionSuccess();
  }
  auto failure = testing::AssertionFailure();
  failure << differences.size() << " cells differ from the frame, first:";
  for (std::size_t i = 0; i < differences.size() && i < 8; ++i) failure << "\n  " << differences[i];
  return failure;
}

// A timeout is not reported: the text read last is returned, perhaps empty or cut short, so
// callers check it themselves.
std::string WaitForFile(const std::string& path) {
  std::string text;
  WaitUntil([&] {
    text = ReadFile(path);
    return text.ends_with("\n");
  });
  return text;
}

std::optional<int> WaitForExit(const std::string& statusFile) {
  const std::string status = WaitForFile(statusFile);
  // Without the line end the number may be incomplete, such as "12" of "127".
  if (!status.ends_with("\n")) return std::nullopt;
  return std::stoi(status);
}

void ExpectTerminalRestored(const TmuxSession& session, const std::string& sttyBefore,
                            const std::string& sttyAfter) {
  EXPECT_FALSE(session.AlternateScreenOn());
  EXPECT_TRUE(session.CursorVisible());
  const std::string before = WaitForFile(sttyBefore);
  // Two records that were never written would compare equal, so the first must hold something.
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(before, WaitForFile(sttyAfter));
}

}  // namespace e2e
