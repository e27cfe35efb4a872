#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "pure/colours.h"
#include "pure/glyphs.h"
#include "tests/utf8_decoder.h"
#include "tests/vga_colours.h"

namespace host {
namespace {

// Decodes `bytes` as exactly one UTF-8 code point in its shortest form; 0 when it is not one.
char32_t DecodeSingleCodePoint(std::string_view bytes) {
  std::size_t at = 0;
  char32_t point = 0;
  return DecodeUtf8(bytes, at, point) && at == bytes.size() ? point : 0;
}

struct GlyphCase {
  std::uint8_t ch;
  const char* utf8;
  char32_t point;
  char ascii;
};

const GlyphCase GlyphCases[] = {
    {0x00, " ", U' ', ' '},           {0x01, "\u263A", U'\u263A', 'o'},  // smiley
    {0x03, "\u2665", U'\u2665', '*'},                                    // heart
    {0x1B, "\u2190", U'\u2190', '<'},                                    // ESC is the left arrow
    {0x0A, "\u25D9", U'\u25D9', '#'},                                    // LF is a picture too
    {0x41, "A", U'A', 'A'},           {0x7F, "\u2302", U'\u2302', '^'},  // house
    {0x82, "\u00E9", U'\u00E9', 'e'},                                    // e acute
    {0x9B, "\u00A2", U'\u00A2', 'c'},  // cent: the C1 CSI byte in Latin-1
    {0xB0, "\u2591", U'\u2591', ':'},  // light shade
    {0xB3, "\u2502", U'\u2502', '|'}, {0xBA, "\u2551", U'\u2551', '|'},
    {0xC4, "\u2500", U'\u2500', '-'}, {0xC9, "\u2554", U'\u2554', '+'},
    {0xCD, "\u2550", U'\u2550', '='}, {0xDA, "\u250C", U'\u250C', '+'},
    {0xDB, "\u2588", U'\u2588', '#'}, {0xE1, "\u00DF", U'\u00DF', 'B'},
    {0xFE, "\u25A0", U'\u25A0', '#'}, {0xFF, "\u00A0", U'\u00A0', ' '},  // no-break space
};

TEST(Glyphs, SpotChecks) {
  for (const GlyphCase& c : GlyphCases) {
    SCOPED_TRACE(testing::Message() << "char 0x" << std::hex << int{c.ch});
    EXPECT_EQ(GlyphBytes(c.ch, GlyphSet::Utf8), c.utf8);
    EXPECT_EQ(GlyphCodePoint(c.ch), c.point);
    EXPECT_EQ(GlyphBytes(c.ch, GlyphSet::Ascii), std::string(1, c.ascii));
  }
}

TEST(Glyphs, EveryUtf8EntryIsOneDistinctPrintableCodePoint) {
  std::set<char32_t> seen;
  for (int ch = 0; ch < 256; ++ch) {
    SCOPED_TRACE(ch);
    char32_t point =
        DecodeSingleCodePoint(GlyphBytes(static_cast<std::uint8_t>(ch), GlyphSet::Utf8));
    EXPECT_EQ(point, GlyphCodePoint(static_cast<std::uint8_t>(ch)));
    EXPECT_GE(point, 0x20u);
    EXPECT_NE(point, 0x7Fu);
    EXPECT_FALSE(point >= 0x80 && point <= 0x9F);
    if (ch >= 0x20 && ch <= 0x7E) {
      EXPECT_EQ(point, static_cast<char32_t>(ch));
    }
    if (ch != 0x00) {
      EXPECT_TRUE(seen.insert(point).second) << "duplicate glyph";
    }
  }
}

TEST(Glyphs, AsciiSetIsOnePrintableByteAndKeepsAscii) {
  for (int ch = 0; ch < 256; ++ch) {
    SCOPED_TRACE(ch);
    std::string_view glyph = GlyphBytes(static_cast<std::uint8_t>(ch), GlyphSet::Ascii);
    ASSERT_EQ(glyph.size(), 1u);
    EXPECT_GE(glyph[0], 0x20);
    EXPECT_LE(glyph[0], 0x7E);
    if (ch >= 0x20 && ch <= 0x7E) {
      EXPECT_EQ(glyph[0], static_cast<char>(ch));
    }
  }
}

TEST(Colours, VgaTables) {
  for (int vga = 0; vga < 16; ++vga) {
    SCOPED_TRACE(vga);
    const VgaColourRow& c = VgaColours[vga];
    Rgb rgb = VgaColour(vga);
    EXPECT_EQ((std::uint32_t{rgb.r} << 16) | (std::uint32_t{rgb.g} << 8) | rgb.b, c.rgb);
    EXPECT_EQ(static_cast<std::uint32_t>(Palette256Index(vga)), c.palette);
    EXPECT_EQ(static_cast<std::uint32_t>(AnsiColourNumber(vga)), c.ansi);
  }
}

struct ChangeCase {
  int from;
  int to;
  ColourMode mode;
  const char* expected;
  TerminalFeatures caps = {};
};

constexpr ColourMode True = ColourMode::TrueColour;
constexpr ColourMode P256 = ColourMode::Palette256;
constexpr ColourMode A16 = ColourMode::Ansi16;
constexpr ColourMode A8 = ColourMode::Ansi8;
constexpr ColourMode Mono = ColourMode::Monochrome;
constexpr TerminalFeatures NoBlink{.blink = false};
constexpr TerminalFeatures NoBold{.bold = false};

const ChangeCase ChangeCases[] = {
    // From an unknown state: reset, then the whole attribute.
    {UnknownAttribute, 0x07, True, "\x1b[0;38;2;170;170;170;48;2;0;0;0m"},
    {UnknownAttribute, 0x07, A16, "\x1b[0;37;40m"},
    {UnknownAttribute, 0xCE, A16, "\x1b[0;93;41;5m"},
    {UnknownAttribute, 0x6E, P256, "\x1b[0;38;5;227;48;5;130m"},
    // From the terminal's defaults: the whole attribute, no reset needed.
    {DefaultColours, 0x1E, A16, "\x1b[93;44m"},
    {DefaultColours, 0x9F, P256, "\x1b[38;5;231;48;5;19;5m"},
    // From a known attribute: only what changes.
    {0x07, 0x07, True, ""},
    {0x07, 0x0F, A16, "\x1b[97m"},
    {0x07, 0x17, P256, "\x1b[48;5;19m"},
    {0x07, 0x87, True, "\x1b[5m"},
    {0x87, 0x07, A16, "\x1b[25m"},
    {0x16, 0x61, P256, "\x1b[38;5;19;48;5;130m"},
    {0x1E, 0x9C, True, "\x1b[38;2;255;85;85;5m"},
    {0x70, 0x06, True, "\x1b[38;2;170;85;0;48;2;0;0;0m"},
    {0x01, 0x04, A16, "\x1b[31m"},  // blue to red: ANSI numbers swap the bits
    // Blink off with both colours: a reset and the whole attribute is shorter.
    {0x8F, 0x70, A16, "\x1b[0;30;47m"},
    {0x8F, 0x70, P256, "\x1b[0;38;5;16;48;5;248m"},
    {0x8F, 0x0E, P256, "\x1b[38;5;227;25m"},  // one colour: only the parts
    // 8 colours: bright foregrounds in bold, undone when the next colour is not bright.
    {UnknownAttribute, 0x1E, A8, "\x1b[0;33;44;1m"},
    {DefaultColours, 0x0C, A8, "\x1b[31;40;1m"},
    {0x07, 0x0F, A8, "\x1b[1m"},
    {0x0F, 0x07, A8, "\x1b[22m"},
    {0x0F, 0x04, A8, "\x1b[31;22m"},
    {0x09, 0x0C, A8, "\x1b[31m"},  // both bright: bold stays
    {0x87, 0x8F, A8, "\x1b[1m"},
    {0x07, 0x0F, A8, "", NoBold},  // no bold: bright is its base colour
    {UnknownAttribute, 0x0F, A8, "\x1b[0;37;40m", NoBold},
    // No colour at all: monochrome bits (bold 08, reverse 10, underline 20, blink 80), each
    // turned on by SGR 1, 7, 4, 5 and off only by a reset, as a vt100 knows no other.
    {UnknownAttribute, 0x00, Mono, "\x1b[0m"},
    {UnknownAttribute, 0x90, Mono, "\x1b[0;5;7m"},
    {DefaultColours, 0x28, Mono, "\x1b[1;4m"},
    {DefaultColours, 0x00, Mono, ""},
    {0x08, 0x08, Mono, ""},
    {0x08, 0x88, Mono, "\x1b[5m"},
    {0x88, 0x08, Mono, "\x1b[0;1m"},
    {0x30, 0x00, Mono, "\x1b[0m"},
    {DefaultColours, 0x98, Mono, "\x1b[1;7m", NoBlink},
    {0x07, 0x87, True, "", NoBlink},
    {UnknownAttribute, 0x8F, A16, "\x1b[0;97;40m", NoBlink},
    // A bright background (a full block's own colour) where the terminal has one; its base
    // colour on 8 colours.
    {0x1F, 0x17F, True, "\x1b[48;2;255;255;255m"},
    {0x17F, 0x1F, True, "\x1b[48;2;0;0;170m"},
    {0x17F, 0x7F, True, "\x1b[48;2;170;170;170m"},
    {0x1E, 0x16E, P256, "\x1b[48;5;227m"},
    {0x1E, 0x16E, A16, "\x1b[103m"},
    {0x16E, 0x6E, A16, "\x1b[43m"},
    {DefaultColours, 0x17F, A16, "\x1b[97;107m"},
    {0x1E, 0x16E, A8, "\x1b[43m"},
};

// As a PC monochrome monitor shows an attribute: reverse where the background's grey is lighter
// than the foreground's, bold for bright, underline for blue (bright or not) on black, blink.
TEST(Colours, MonochromeAttributeAsAMonochromeMonitorShowsIt) {
  constexpr TerminalFeatures NoReverse{.reverse = false};
  constexpr TerminalFeatures NoUnderline{.underline = false};
  const struct {
    std::uint8_t attribute;
    std::uint8_t expected;
    TerminalFeatures caps = {};
  } cases[] = {
      {0x07, 0x00},
      {0x70, 0x10},
      {0x0F, 0x08},
      {0x01, 0x20},
      {0x09, 0x28},
      {0x81, 0xA0},
      {0x11, 0x00},
      {0x1F, 0x08},
      {0x17, 0x00},
      {0x60, 0x10},
      {0x6E, 0x08},
      {0x2A, 0x08},
      {0x78, 0x18},
      {0x71, 0x10},
      {0x00, 0x00},
      {0x87, 0x80},
      {0x78, 0x10, NoBold},
      {0x70, 0x00, NoReverse},
      {0x01, 0x00, NoUnderline},
      {0x87, 0x00, NoBlink},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int{c.attribute});
    EXPECT_EQ(int{MonochromeAttribute(c.attribute, c.caps)}, int{c.expected});
  }
}

TEST(Colours, AttributeChangeSendsOnlyWhatChanges) {
  for (const ChangeCase& c : ChangeCases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    std::string out = "x";
    AppendAttributeChange(out, c.from, c.to, c.mode, c.caps);
    EXPECT_EQ(out, std::string("x") + c.expected);
  }
}

}  // namespace
}  // namespace host
