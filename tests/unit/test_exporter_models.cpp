// The exporter's pure parts: its command line, the output name pattern, console fonts and the
// glyphs it draws itself.
#include <gtest/gtest.h>

#include <numeric>

#include "exporter/cell_images.h"
#include "exporter/colour_choice.h"
#include "exporter/html_writer.h"
#include "exporter/options.h"
#include "exporter/output_names.h"
#include "exporter/psf_font.h"
#include "exporter/text_writers.h"

namespace exporter {
namespace {

// One command line and what the parser should make of it. The test compares format, frames and
// output only where the action is Export, so in the Help, Version and Fail rows those three fields
// are filler.
struct LineCase {
  std::vector<std::string> args;
  Action action;
  Format format;
  // Empty means that no range was given, which is not the same as asking for all frames: that
  // comes back as a range of its own.
  std::optional<FrameRange> frames;
  std::string output;
};

TEST(ExporterCommandLine, OptionsInEveryForm) {
  // What "all" parses to: a start at frame 0 and no end. A single number gives both ends instead,
  // so "-n 7" is {7, 7}.
  const FrameRange all{0, std::nullopt};
  const std::vector<LineCase> cases = {
      {{"pic"}, Action::Export, Format::Ansi, std::nullopt, ""},
      {{"-o", "x.png", "pic"}, Action::Export, Format::Png, std::nullopt, "x.png"},
      {{"--output=x.HTM", "pic"}, Action::Export, Format::Html, std::nullopt, "x.HTM"},
      {{"-ox.txt", "pic"}, Action::Export, Format::Text, std::nullopt, "x.txt"},
      {{"--out", "a.b/x", "pic"}, Action::Export, Format::Ansi, std::nullopt, "a.b/x"},
      {{"-o", "x.png", "-f", "ansi", "pic"}, Action::Export, Format::Ansi, std::nullopt, "x.png"},
      {{"--form=text", "-n2-4", "pic"}, Action::Export, Format::Text, FrameRange{2, 4}, ""},
      {{"--frame", "all", "pic"}, Action::Export, Format::Ansi, all, ""},
      {{"-n", "7", "--", "-n"}, Action::Export, Format::Ansi, FrameRange{7, 7}, ""},
      {{"-"}, Action::Export, Format::Ansi, std::nullopt, ""},
      {{"pic", "--help"}, Action::Help, Format::Ansi, std::nullopt, ""},
      {{"--vers"}, Action::Version, Format::Ansi, std::nullopt, ""},
      {{"-h", "--bogus"}, Action::Fail, Format::Ansi, std::nullopt, ""},
      {{}, Action::Fail, Format::Ansi, std::nullopt, ""},
      {{"a", "b"}, Action::Fail, Format::Ansi, std::nullopt, ""},
      {{"--co=16", "a"}, Action::Export, Format::Ansi, std::nullopt, ""},  // colours or colors
      {{"--f", "a"}, Action::Fail, Format::Ansi, std::nullopt, ""},        // format or font
      {{"--ice=yes", "a"}, Action::Fail, Format::Ansi, std::nullopt, ""},
      {{"-n", "3-1", "a"}, Action::Fail, Format::Ansi, std::nullopt, ""},
      {{"-n", "-1", "a"}, Action::Fail, Format::Ansi, std::nullopt, ""},
      {{"-n", "99999999999", "a"}, Action::Fail, Format::Ansi, std::nullopt, ""},
      {{"--colours=8", "a"}, Action::Fail, Format::Ansi, std::nullopt, ""},
      {{"a", "-o"}, Action::Fail, Format::Ansi, std::nullopt, ""},
      // Standard output by name, names and extensions in any case, the pattern checked here.
      {{"-o", "-", "pic"}, Action::Export, Format::Ansi, std::nullopt, ""},
      {{"-f", "PNG", "pic"}, Action::Export, Format::Png, std::nullopt, ""},
      {{"-o", "x.PNG", "pic"}, Action::Export, Format::Png, std::nullopt, "x.PNG"},
      {{"--format=Html", "-o", "x.ans", "pic"},
       Action::Export,
       Format::Html,
       std::nullopt,
       "x.ans"},
      {{"-o", "f-%03d.TXT", "pic"}, Action::Export, Format::Text, std::nullopt, "f-%03d.TXT"},
      {{"-o", "100%.txt", "pic"}, Action::Fail, Format::Ansi, std::nullopt, ""},
      {{"-o", "%d-%d.txt", "pic"}, Action::Fail, Format::Ansi, std::nullopt, ""},
  };
  // Each row goes through the parser alone; the printed arguments name the row when a check fails.
  for (const LineCase& c : cases) {
    const std::string shown = testing::PrintToString(c.args);
    CommandLine line = ParseCommandLine(c.args);
    EXPECT_EQ(line.action, c.action) << shown << ": " << line.error;
    // A refused line must explain itself, and its options are not looked at, since the parse
    // stopped short of a usable set.
    if (c.action == Action::Fail) {
      EXPECT_FALSE(line.error.empty()) << shown;
      continue;
    }
    // Help and Version end here: for them only the action counts.
    if (c.action != Action::Export) continue;
    // The format follows the output name's extension unless one is asked for: "x.HTM" alone gives
    // Html, while "-o x.png -f ansi" stays Ansi. An extension that says nothing, as in "a.b/x",
    // leaves Ansi.
    EXPECT_EQ(line.options.format, c.format) << shown;
    EXPECT_EQ(line.options.frames, c.frames) << shown;
    // Standard output is held as an empty name, so "-o -" and no -o at all compare equal here.
    EXPECT_EQ(line.options.output, c.output) << shown;
  }
}

// The switches, the second spelling of the colours option and an option whose value is the next
// argument, all in one line, so that none of them swallows its neighbour or the picture's name.
TEST(ExporterCommandLine, FlagsAndValues) {
  CommandLine line = ParseCommandLine({"--ice", "--nine", "--colors=256", "--font", "f.psf", "p"});
  ASSERT_EQ(line.action, Action::Export) << line.error;
  EXPECT_TRUE(line.options.ice);
  EXPECT_TRUE(line.options.nine);
  EXPECT_EQ(line.options.colours.forced, host::ColourMode::Palette256);
  EXPECT_EQ(line.options.font, "f.psf");
  EXPECT_EQ(line.options.picture, "p");
}

TEST(ExporterCommandLine, ColourDepths) {
  // Pairs a typed value with the depth it should force. An empty optional means nothing is forced,
  // and the depth is left to be settled later from the output and the terminal.
  const std::pair<const char*, std::optional<host::ColourMode>> cases[] = {
      {"auto", std::nullopt},
      {"AUTO", std::nullopt},
      {"24bit", host::ColourMode::TrueColour},
      {"256", host::ColourMode::Palette256},
      {"16", host::ColourMode::Ansi16},
  };
  // Leaving the option out must equal a default-built choice.
  EXPECT_EQ(ParseCommandLine({"p"}).options.colours, ColourChoice{});  // auto by default
  for (const auto& [value, forced] : cases) {
    CommandLine line = ParseCommandLine({std::string("--colours=") + value, "p"});
    ASSERT_EQ(line.action, Action::Export) << value << ": " << line.error;
    EXPECT_EQ(line.options.colours.forced, forced) << value;
  }
}

// Whatever the user typed reaches the message quoted, its control bytes escaped.
TEST(ExporterCommandLine, MessagesQuoteWhatWasTyped) {
  // The messages are compared whole, so a change of wording must be made here too. Quoting follows
  // the shell: a control byte closes the quote, stands in a $'...' of its own and the quote opens
  // again, so b, newline, c becomes 'b'$'\n''c'. The bytes C2 9B are a control character in UTF-8
  // and are escaped as two octal bytes, and a typed single quote becomes '\''.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"-f", "g\x1b[2Jif", "p"}, "-f: unknown format 'g'$'\\033''[2Jif' (ansi, html, text, png)"},
      {{"--bo\ago", "p"}, "unknown option '--bo'$'\\a''go' (see lumapix-export --help)"},
      {{"a", "b\nc"}, "one picture file only, not 'b'$'\\n''c' too"},
      {{"-o", "x\xc2\x9b%s", "p"},
       "'x'$'\\302\\233''%s': '%' must start %d, %0Nd or %% in an output name"},
      {{"-n", "it's", "p"}, "-n: not a frame, a range or 'all': 'it'\\''s'"},
  };
  for (const auto& [args, want] : cases) {
    CommandLine line = ParseCommandLine(args);
    EXPECT_EQ(line.action, Action::Fail) << want;
    EXPECT_EQ(line.error, want);
  }
}

TEST(ExporterOutputPattern, FrameNumbersAndPercents) {
  struct Case {
    const char* name;
    int frame;
    const char* want;  // nullptr: refused
  };
  // A pattern takes one frame number at most, so "%d-%d" is refused, and so are other conversions
  // and a lone '%' at the end. The width is a minimum: %02d with frame 123 gives "123", cutting
  // nothing. A name without a number is valid and comes back unchanged.
  const Case cases[] = {
      {"pic.png", 3, "pic.png"},
      {"pic-%d.png", 3, "pic-3.png"},
      {"p%03d.png", 7, "p007.png"},
      {"p%3d.png", 7, "p  7.png"},
      {"100%%-%d.png", 12, "100%-12.png"},
      {"p%02d.png", 123, "p123.png"},
      {"%s.png", 0, nullptr},
      {"%d-%d.png", 0, nullptr},
      {"p%", 0, nullptr},
      {"%n.png", 0, nullptr},
  };
  for (const Case& c : cases) {
    std::string error;
    std::optional<OutputPattern> pattern = ParseOutputPattern(c.name, error);
    // A refusal has two halves, an empty result and a reason in `error`; the caller needs both.
    if (!c.want) {
      EXPECT_FALSE(pattern) << c.name;
      EXPECT_FALSE(error.empty()) << c.name;
      continue;
    }
    ASSERT_TRUE(pattern) << c.name << ": " << error;
    // The number is filled in and "%%" shrinks to one '%' in the same step: "100%%-%d.png" with 12
    // gives "100%-12.png".
    EXPECT_EQ(pattern->NameFor(c.frame), c.want);
  }
}

// ---- Fonts ----------------------------------------------------------------------------------

using Bytes = std::vector<std::uint8_t>;

// A PSF 1 font of 256 glyphs 8 x `height`, glyph g's rows all equal to g, with a table that
// maps U+2588 to glyph 1, "A" and " " to their own and, as a sequence, U+0041 U+0301 to glyph 2.
Bytes Psf1(int height, bool table) {
  // The four header bytes: two of magic, the mode, whose 0x02 announces the table at the end, and
  // the glyph height, which is also the bytes per glyph as a row of 8 pixels is one byte.
  Bytes font = {0x36, 0x04, static_cast<std::uint8_t>(table ? 0x02 : 0x00),
                static_cast<std::uint8_t>(height)};
  // With each row equal to the glyph's number, a test can work out any pixel from the number's
  // bits: glyph 0x80 has ink in its leftmost column only, glyph 1 in its rightmost only.
  for (int glyph = 0; glyph < 256; ++glyph)
    for (int y = 0; y < height; ++y) font.push_back(static_cast<std::uint8_t>(glyph));
  if (!table) return font;
  for (int glyph = 0; glyph < 256; ++glyph) {
    // Table entries are 16 bits, low byte first: 0x2588 goes out as 88 25.
    auto put = [&](std::uint16_t value) {
      font.push_back(value & 0xFF);
      font.push_back(value >> 8);
    };
    if (glyph == 1) put(0x2588);
    // 0xFFFE opens a sequence: the two code points after it stand for glyph 2 together, and
    // neither maps to it alone.
    if (glyph == 2) put(0xFFFE), put(0x0041), put(0x0301);
    if (glyph == 'A') put('A');
    if (glyph == ' ') put(' ');
    // The end mark closes every glyph's list, empty ones included. The table has no glyph numbers,
    // only order, so one mark left out would shift all later entries to the wrong glyph.
    put(0xFFFF);
  }
  return font;
}

TEST(ExporterFonts, Psf1WithAndWithoutTable) {
  std::string error;
  std::optional<PsfFont> font = ParsePsfFont(Psf1(14, true), error);
  ASSERT_TRUE(font) << error;
  EXPECT_EQ(font->width, 8);
  EXPECT_EQ(font->height, 14);
  // GlyphFor takes a code point and the matching CP437 code. With a table the code point decides,
  // so this is glyph 1 and not 0xDB.
  EXPECT_EQ(font->GlyphFor(0x2588, 0xDB), 1);
  EXPECT_EQ(font->GlyphFor('A', 'A'), 'A');
  EXPECT_FALSE(font->GlyphFor(0x0301, 0));  // only inside a sequence
  // A table that lacks the code point gives no glyph; the CP437 code is not used as a fallback.
  EXPECT_FALSE(font->GlyphFor(0x263A, 0x01));
  // Ink takes glyph, column and row, and column 0 is the row byte's top bit: 0x80 has ink at
  // column 0 and none at column 1.
  EXPECT_TRUE(font->Ink(0x80, 0, 3));
  EXPECT_FALSE(font->Ink(0x80, 1, 3));

  font = ParsePsfFont(Psf1(16, false), error);
  ASSERT_TRUE(font) << error;
  EXPECT_EQ(font->GlyphFor(0x263A, 0x01), 1);  // no table: the glyphs are in CP437 order
}

TEST(ExporterFonts, BrokenFontsAreRefused) {
  std::string error;
  // A font of this height without a table is 4 + 256 * 16 = 4100 bytes; taking one off leaves the
  // last glyph a row short.
  Bytes cut = Psf1(16, false);
  cut.resize(cut.size() - 1);
  EXPECT_FALSE(ParsePsfFont(cut, error));
  EXPECT_FALSE(ParsePsfFont(Bytes{'h', 'e', 'l', 'l', 'o'}, error));
  EXPECT_EQ(error, "not a PSF console font");
  EXPECT_FALSE(ParsePsfFont(Bytes{0x1F, 0x8B, 8, 0, 0, 0}, error));  // broken gzip
  // A PSF 2 header is eight little-endian 32-bit words. The last four here say one glyph, 16 bytes
  // a glyph, 16 rows and no columns.
  Bytes psf2 = {0x72, 0xB5, 0x4A, 0x86, 0,  0, 0, 0, 32, 0, 0, 0, 0, 0, 0, 0,
                1,    0,    0,    0,    16, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0};  // width 0
  EXPECT_FALSE(ParsePsfFont(psf2, error));
}

// ---- Glyphs drawn where the font lacks them -------------------------------------------------

int InkCount(const std::vector<std::uint8_t>& ink) {
  // The drawn pixels are 0 or 1, one byte each, so their sum is the number of inked pixels.
  return std::accumulate(ink.begin(), ink.end(), 0);
}

TEST(ExporterDrawnGlyphs, BlocksAndShadesCoverTheirShare) {
  struct Case {
    char32_t point;
    // Inked pixels out of the 8 x 16 = 128 in the cell. The light shade U+2591 covers a quarter,
    // 32, and the lower eighth block U+2581 two rows of 8, 16.
    int inkOf128;
  };
  const Case cases[] = {{0x2588, 128}, {0x2580, 64}, {0x2584, 64}, {0x258C, 64}, {0x2590, 64},
                        {0x2591, 32},  {0x2592, 64}, {0x2593, 96}, {0x2581, 16}, {0x259A, 64}};
  for (const Case& c : cases) {
    auto ink = DrawnGlyph(c.point, 8, 16);
    ASSERT_TRUE(ink) << std::hex << static_cast<unsigned>(c.point);
    EXPECT_EQ(InkCount(*ink), c.inkOf128) << std::hex << static_cast<unsigned>(c.point);
  }
  EXPECT_EQ((*DrawnGlyph(0x2580, 8, 16))[0], 1);       // upper half: the top row
  EXPECT_EQ((*DrawnGlyph(0x2580, 8, 16))[15 * 8], 0);  // not the bottom row
  // An empty result tells the caller that this code point cannot be drawn. U+25A0 lies just past
  // the block elements, so it guards the end of that range.
  EXPECT_FALSE(DrawnGlyph(U'A', 8, 16));
  EXPECT_FALSE(DrawnGlyph(0x25A0, 8, 16));
}

// Each box-drawing arm reaches the middle of its edge, so that lines run on from cell to cell,
// and no other edge is touched.
TEST(ExporterDrawnGlyphs, BoxLinesMeetTheirNeighbours) {
  struct Case {
    char32_t point;
    // The edges that the character's lines should reach. U+250C, a top left corner, has its arms
    // to the right and down.
    bool up, right, down, left;
  };
  const Case cases[] = {{0x2500, 0, 1, 0, 1}, {0x2502, 1, 0, 1, 0}, {0x250C, 0, 1, 1, 0},
                        {0x2518, 1, 0, 0, 1}, {0x253C, 1, 1, 1, 1}, {0x2550, 0, 1, 0, 1},
                        {0x2551, 1, 0, 1, 0}, {0x2554, 0, 1, 1, 0}, {0x2569, 1, 1, 0, 1},
                        {0x256A, 1, 1, 1, 1}, {0x2561, 1, 0, 1, 1}};
  for (const Case& c : cases) {
    auto ink = DrawnGlyph(c.point, 8, 16);
    ASSERT_TRUE(ink) << std::hex << static_cast<unsigned>(c.point);
    // Inked pixels in one row of the 8-wide glyph; rows lie one after another, so row y starts at
    // y * 8.
    auto row = [&](int y) {
      return std::accumulate(ink->begin() + y * 8, ink->begin() + y * 8 + 8, 0);
    };
    // The same for a column, whose pixels are 8 bytes apart.
    auto column = [&](int x) {
      int sum = 0;
      for (int y = 0; y < 16; ++y) sum += (*ink)[y * 8 + x];
      return sum;
    };
    // Comparing presence with the flag catches both a missing arm and one too many. Any ink
    // counts, so single and double lines pass the same check.
    EXPECT_EQ(row(0) > 0, c.up) << std::hex << static_cast<unsigned>(c.point);
    EXPECT_EQ(row(15) > 0, c.down) << std::hex << static_cast<unsigned>(c.point);
    EXPECT_EQ(column(0) > 0, c.left) << std::hex << static_cast<unsigned>(c.point);
    EXPECT_EQ(column(7) > 0, c.right) << std::hex << static_cast<unsigned>(c.point);
    // Every corner stays blank.
    EXPECT_EQ((*ink)[0] + (*ink)[7] + (*ink)[15 * 8] + (*ink)[15 * 8 + 7], 0)
        << std::hex << static_cast<unsigned>(c.point);
  }
}

TEST(ExporterCellGlyphs, NinthColumnRepeatsTheLineDrawingCodes) {
  std::string error;
  std::vector<PsfFont> fonts;
  // A font without a table is in CP437 order, so code and glyph number are the same and the pixels
  // follow from the code's bits.
  fonts.push_back(*ParsePsfFont(Psf1(16, false), error));  // rows of glyph g are the byte g
  CellGlyphs glyphs(fonts, true);
  ASSERT_EQ(glyphs.Width(), 9);
  // Column 8 must copy column 7 whether that is inked or not: 0xC0 has bit 0 clear, 0xC5 and 0xDF
  // have it set.
  for (int code : {0xC0, 0xC5, 0xDF}) EXPECT_EQ(glyphs.Ink(code, 8, 5), glyphs.Ink(code, 7, 5));
  EXPECT_TRUE(glyphs.Ink(0xDF, 8, 5));   // bit 0 set: the eighth column has ink
  // 0xBF and 0xE1 both have bit 0 set, so their eighth column is inked. The blank ninth therefore
  // comes from the code's range and not from the pixels.
  EXPECT_FALSE(glyphs.Ink(0xBF, 8, 5));  // outside C0h-DFh: blank
  EXPECT_FALSE(glyphs.Ink(0xE1, 8, 5));
}

TEST(ExporterCellGlyphs, MissingGlyphsAreDrawnOrReplaced) {
  std::string error;
  std::vector<PsfFont> fonts;
  fonts.push_back(*ParsePsfFont(Psf1(16, true), error));
  CellGlyphs glyphs(fonts, false);
  EXPECT_FALSE(glyphs.Replaced(0xDB));  // in the font, as glyph 1
  // Glyph 1 has ink in column 7 only. A full block drawn by the exporter would fill column 0 too,
  // so this pair of checks shows that the font's own glyph is preferred.
  EXPECT_TRUE(glyphs.Ink(0xDB, 7, 0));
  EXPECT_FALSE(glyphs.Ink(0xDB, 0, 0));
  EXPECT_FALSE(glyphs.Replaced(0xB1));  // a shade: drawn
  EXPECT_FALSE(glyphs.Replaced(0xC4));  // a box line: drawn
  // Neither the font's table nor the drawing code has U+263A, which leaves the last resort.
  EXPECT_TRUE(glyphs.Replaced(0x01));   // a smiley: the replacement glyph
  EXPECT_FALSE(glyphs.Replaced(0xFF));  // a no-break space is a blank
}

// ---- Text ---------------------------------------------------------------------------------

TEST(ExporterAnsiText, NoCellByteReachesTheTerminalAsItself) {
  std::vector<std::uint8_t> frame(host::ScreenBytes);
  // Halving the index gives both bytes of cell k the value k mod 256, so all 256 values occur as a
  // character and as an attribute, ESC, newline and NUL among them.
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i / 2);
  for (bool ice : {false, true}) {
    std::string out;
    AppendAnsiFrame(out, FrameBytes(frame.data(), host::ScreenBytes),
                    {host::ColourMode::Ansi16, {}, ice});
    int escapes = 0, lines = 0;
    // The unsigned type matters: the UTF-8 bytes from 0x80 up would be negative in a signed char
    // and fail the comparison with 0x20.
    for (unsigned char c : out) {
      EXPECT_TRUE(c >= 0x20 || c == 0x1B || c == '\n') << int(c);
      escapes += c == 0x1B;
      lines += c == '\n';
    }
    EXPECT_EQ(lines, 25);
    // One reset for each of the 25 rows is not enough to pass: there must be colour sequences as
    // well.
    EXPECT_GT(escapes, 25);
    // Reset and newline are 5 bytes, so both sides are the position just past a newline. They
    // agree only if the first newline in the output has a reset right before it.
    EXPECT_EQ(out.find("\x1b[0m\n") + 5, out.find('\n') + 1);  // the first row ends reset
  }
}

// One frame of one attribute everywhere, glyph 'A'.
std::vector<std::uint8_t> FlatFrame(std::uint8_t attribute) {
  std::vector<std::uint8_t> frame(host::ScreenBytes);
  // A cell is two bytes, character then attribute, hence the step of 2.
  for (std::size_t i = 0; i < frame.size(); i += 2) {
    frame[i] = 'A';
    frame[i + 1] = attribute;
  }
  return frame;
}

std::string FirstRow(std::uint8_t attribute, const AnsiStyle& style) {
  const std::vector<std::uint8_t> frame = FlatFrame(attribute);
  std::string out;
  AppendAnsiFrame(out, FrameBytes(frame.data(), host::ScreenBytes), style);
  // The newline is kept so that the row's ending can be compared too. Output with no newline gives
  // an empty string, as npos + 1 wraps to 0, and the comparison fails.
  return out.substr(0, out.find('\n') + 1);
}

// The colours the viewer sends for each depth, bright backgrounds with --ice, the terminal's own
// parts where it has 8 colours or none.
TEST(ExporterAnsiText, ColoursAsTheViewerSendsThem) {
  // The row's cells are all alike, so the colours may be set once at its start and the 80 letters
  // must follow unbroken.
  const std::string cells(80, 'A');
  host::TerminalFeatures noBlink;
  noBlink.blink = false;
  struct Case {
    std::uint8_t attribute;
    AnsiStyle style;
    const char* start;
  };
  // Attribute 0x1E is yellow (14) on blue (1); 0x9E adds the top bit, which blinks, or with ice
  // makes the background bright: 44;5 becomes 104. In 256 colours yellow 255,255,85 lands on the
  // cube's 5,5,1, which is 16 + 180 + 30 + 1 = 227. With 8 colours brightness turns into bold and
  // a bright background is lost. Monochrome has only reverse, bold, underline and blink, and plain
  // grey on black needs no sequence at all.
  const Case cases[] = {
      {0x1E, {host::ColourMode::TrueColour, {}, false}, "\x1b[38;2;255;255;85;48;2;0;0;170m"},
      {0x1E, {host::ColourMode::Palette256, {}, false}, "\x1b[38;5;227;48;5;19m"},
      {0x1E, {host::ColourMode::Ansi16, {}, false}, "\x1b[93;44m"},
      {0x9E, {host::ColourMode::Ansi16, {}, false}, "\x1b[93;44;5m"},
      {0x9E, {host::ColourMode::Ansi16, {}, true}, "\x1b[93;104m"},
      {0xCF, {host::ColourMode::Palette256, {}, true}, "\x1b[38;5;231;48;5;203m"},
      {0xCF, {host::ColourMode::TrueColour, {}, true}, "\x1b[38;2;255;255;255;48;2;255;85;85m"},
      {0x1E, {host::ColourMode::Ansi8, {}, false}, "\x1b[33;44;1m"},
      {0x9E, {host::ColourMode::Ansi8, noBlink, false}, "\x1b[33;44;1m"},
      {0x9E, {host::ColourMode::Ansi8, {}, true}, "\x1b[33;44;1m"},
      {0x70, {host::ColourMode::Monochrome, {}, false}, "\x1b[7m"},
      {0x89, {host::ColourMode::Monochrome, {}, false}, "\x1b[1;4;5m"},
      {0x89, {host::ColourMode::Monochrome, noBlink, false}, "\x1b[1;4m"},
      {0x07, {host::ColourMode::Monochrome, {}, false}, ""},
  };
  for (const Case& c : cases) {
    const std::string shown = std::to_string(c.attribute) + " in mode " +
                              std::to_string(static_cast<int>(c.style.mode)) +
                              (c.style.ice ? " ice" : "");
    // The reset ends the row even where nothing was set at its start.
    EXPECT_EQ(FirstRow(c.attribute, c.style), c.start + cells + "\x1b[0m\n") << shown;
  }
}

TEST(ExporterHtml, TitleIsEscapedValidUtf8) {
  // Each bad byte turns into one U+FFFD: ESC, BEL, a stray FF, a C3 with nothing after it. C2 9B
  // is well-formed UTF-8 but a control character, and gives two. A valid é passes unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"pic.txt", "pic.txt"},
      {"<b>&\"x\"", "&lt;b&gt;&amp;&quot;x&quot;"},
      {"x\x1b]0;pwn\a", "x\uFFFD]0;pwn\uFFFD"},
      {"caf\xc3\xa9 \xff\xc3", "caf\xc3\xa9 \uFFFD\uFFFD"},
      {"c1\xc2\x9b"
       "2J",
       "c1\uFFFD\uFFFD2J"},
  };
  for (const auto& [name, want] : cases) {
    std::string page;
    AppendHtmlStart(page, name);
    // The 7 is the length of "<title>", so the slice starts at the name itself.
    const std::size_t start = page.find("<title>") + 7;
    EXPECT_EQ(page.substr(start, page.find("</title>") - start), want);
  }
}

// One command line in one environment, and what settling the colours should leave in the options.
struct SettleCase {
  const char* name;
  std::vector<std::string> args;
  // Whether NO_COLOR counts as set; it is handed over as a plain flag, so the test does not touch
  // the real environment.
  bool noColour;
  host::ColourMode terminal;  // Monochrome: a terminal with no attribute either (TERM=dumb)
  Format format;
  host::ColourMode colours;
  // Whether the terminal may be queried at all. It should be asked only when its answer can change
  // the result.
  bool asksTerminal;
};

TEST(ExporterColours, AutoFollowsTheTerminalOnStandardOutputOnly) {
  using host::ColourMode;
  const SettleCase cases[] = {
      {"stdout follows the terminal",
       {"p"},
       false,
       ColourMode::Ansi16,
       Format::Ansi,
       ColourMode::Ansi16,
       true},
      {"a file is 24-bit",
       {"-o", "x.ans", "p"},
       false,
       ColourMode::Ansi16,
       Format::Ansi,
       ColourMode::TrueColour,
       false},
      {"forced on stdout",
       {"--colours=256", "p"},
       false,
       ColourMode::Ansi16,
       Format::Ansi,
       ColourMode::Palette256,
       false},
      {"forced in a file",
       {"--colours=16", "-o", "x.ans", "p"},
       false,
       ColourMode::TrueColour,
       Format::Ansi,
       ColourMode::Ansi16,
       false},
      {"NO_COLOR: text",
       {"p"},
       true,
       ColourMode::TrueColour,
       Format::Text,
       ColourMode::TrueColour,
       false},
      {"NO_COLOR with auto asked",
       {"--colours=auto", "p"},
       true,
       ColourMode::TrueColour,
       Format::Text,
       ColourMode::TrueColour,
       false},
      {"NO_COLOR, -f ansi wins",
       {"-f", "ansi", "p"},
       true,
       ColourMode::Palette256,
       Format::Ansi,
       ColourMode::Palette256,
       true},
      {"NO_COLOR, a depth wins",
       {"--colours=16", "p"},
       true,
       ColourMode::TrueColour,
       Format::Ansi,
       ColourMode::Ansi16,
       false},
      {"NO_COLOR, a file stays",
       {"-o", "x.ans", "p"},
       true,
       ColourMode::Ansi16,
       Format::Ansi,
       ColourMode::TrueColour,
       false},
      {"a dumb terminal: text",
       {"p"},
       false,
       ColourMode::Monochrome,
       Format::Text,
       ColourMode::TrueColour,
       true},
      {"HTML asks nothing",
       {"-f", "html", "p"},
       false,
       ColourMode::Ansi16,
       Format::Html,
       ColourMode::TrueColour,
       false},
  };
  for (const SettleCase& c : cases) {
    // The options come from the real parser because settling depends on what was typed, not just
    // on the values: under NO_COLOR a plain "p" turns into Text, while "-f ansi", with the same
    // format, stays Ansi.
    CommandLine line = ParseCommandLine(c.args);
    ASSERT_EQ(line.action, Action::Export) << c.name << ": " << line.error;
    bool asked = false;
    // The terminal is a callback, run only if SettleColours needs it, and the flag records that.
    ColourSources sources{c.noColour, [&] {
                            asked = true;
                            host::DetectedTerminal profile;
                            profile.colours = c.terminal;
                            // Lacking colour is not enough to fall back to text; the terminal must
                            // also lack every attribute. So the dumb terminal needs these switched
                            // off as well.
                            if (c.terminal == ColourMode::Monochrome)
                              profile.caps.bold = profile.caps.reverse = profile.caps.underline =
                                  profile.caps.blink = false;
                            return profile;
                          }};
    SettleColours(line.options, sources);
    EXPECT_EQ(line.options.format, c.format) << c.name;
    // Where the result is Text or Html, 24-bit is expected whatever the terminal reported, since
    // its depth is taken over for ANSI output only.
    EXPECT_EQ(line.options.ansiColours, c.colours) << c.name;
    EXPECT_EQ(asked, c.asksTerminal) << c.name;
  }
}

TEST(ExporterColours, TerminalKeepsItsCapabilities) {
  CommandLine line = ParseCommandLine({"p"});
  // The counterpart of the dumb terminal: no colours and no blink, but its other attributes
  // remain, so ANSI output is still worth sending.
  host::DetectedTerminal vt100;
  vt100.colours = host::ColourMode::Monochrome;
  vt100.caps.blink = false;
  SettleColours(line.options, {false, [&] { return vt100; }});
  EXPECT_EQ(line.options.format, Format::Ansi);
  EXPECT_EQ(line.options.ansiColours, host::ColourMode::Monochrome);
  // The capabilities must arrive whole, for the ANSI writer picks its sequences by them: without
  // blink, attribute 0x89 gives 1;4 and not 1;4;5.
  EXPECT_EQ(line.options.ansiCaps, vt100.caps);
}

TEST(ExporterOutput, BinaryFormatRefusedOnATerminal) {
  // Arguments, the answer to "is it a terminal?", and the refusal wanted, empty where output may
  // go ahead. Refusing takes both a binary format and a terminal: PNG into a pipe passes, and so
  // does ANSI on /dev/tty.
  const std::tuple<std::vector<std::string>, bool, const char*> cases[] = {
      {{"-f", "png", "p"}, true, "standard output: is a terminal; PNG is binary: give -o FILE.png"},
      {{"-f", "png", "-o", "/dev/tty", "p"},
       true,
       "/dev/tty: is a terminal; PNG is binary: give -o FILE.png"},
      {{"-f", "png", "p"}, false, ""},
      {{"-o", "/dev/tty", "p"}, true, ""},  // text may go to a terminal
      {{"p"}, true, ""},
  };
  for (const auto& [args, terminal, want] : cases) {
    CommandLine line = ParseCommandLine(args);
    std::string asked = "none";
    // The terminal check is passed in as a function of the output's name, so the rows need no real
    // terminal and /dev/tty is never opened by the test itself.
    EXPECT_EQ(TerminalRefusal(line.options,
                              [&](const std::string& name) {
                                asked = name;
                                return terminal;
                              }),
              want)
        << testing::PrintToString(args);
  }
}

}  // namespace
}  // namespace exporter
