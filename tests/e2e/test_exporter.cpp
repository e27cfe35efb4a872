// lumapix-export as a user runs it: its ANSI text replayed in tmux against the viewer's screen,
// its PNG decoded pixel by pixel, its HTML drawn by a real browser, and its failures.
#include <fcntl.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <optional>

#include "tests/e2e/frames.h"
#include "tests/e2e/program_run.h"
#include "tests/e2e/tmux_session.h"
#include "tests/other_user.h"
#include "tests/vga_colours.h"

namespace fs = std::filesystem;

namespace e2e {
namespace {

// Copies `number`'s stretch of the sample file, counting from 0: frame 2 begins at byte 2 *
// FrameSize. The range is not checked, so the file must hold at least number + 1 whole frames; the
// replay cases ask for 0 to 4.
Bytes SampleFrame(int number) {
  const std::string sample = ReadFile(LUMA_SAMPLE_PICTURE);
  const auto* start = reinterpret_cast<const std::uint8_t*>(sample.data()) + number * FrameSize;
  return Bytes(start, start + FrameSize);
}

// Puts the frames end to end with nothing between them, so in a picture made of whole frames,
// frame k begins at byte k * FrameSize. The tests rely on that when they name frames with -n.
Bytes Join(const std::vector<Bytes>& frames) {
  Bytes all;
  for (const Bytes& frame : frames) all.insert(all.end(), frame.begin(), frame.end());
  return all;
}

// Starts `program` with `args` and waits for its outcome. `inChild` is handed to StartDetached,
// which is how the failure cases change limits or the user for the exporter without changing the
// test process. `program` differs from the default when another user needs a copy it can reach.
Outcome Export(const std::string& dir, const std::vector<std::string>& args,
               const std::function<void()>& inChild = {},
               const std::string& program = LUMAPIX_EXPORT_BIN) {
  ProgramRun run(program);
  run.StartDetached(dir, args, inChild);
  return run.Finish();
}

// The exporter run by the shell with `redirections` ("< pic.bin", "> /dev/full") after `args`.
Outcome ExportRedirected(const std::string& dir, const std::string& args,
                         const std::string& redirections) {
  ProgramRun run("/bin/sh");
  // With `sh -c`, the argument after the script becomes $0, so the program's path reaches the
  // shell as a value and is not parsed. `args` and `redirections` are parsed, and split at blanks.
  // `exec` replaces the shell, so the exit code is the exporter's own.
  run.StartDetached(dir, {"-c", "exec \"$0\" " + args + " " + redirections, LUMAPIX_EXPORT_BIN});
  return run.Finish();
}

// The names in `dir`, sorted.
std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  // directory_iterator gives the names in no set order, while the tests compare whole listings for
  // equality.
  std::sort(names.begin(), names.end());
  return names;
}

// ---- ANSI replayed in tmux, beside the viewer ---------------------------------------------

struct ReplayCase {
  // Becomes the end of the test's name, so it must be unique in the suite and made of letters and
  // digits.
  const char* name;
  int sampleFrame;  // -1: the frame made from `seed`
  // Used by the sample cases too: the frame placed before the wanted one is MakeFrame(seed + 7),
  // so seed 1 puts MakeFrame(8) in front.
  int seed;
  ColourDepth depth;
};

// Monochrome shares the 16-colour option. With no default label in the switch, a compiler can warn
// when ColourDepth gains a value that is not handled here.
const char* ColoursOption(ColourDepth depth) {
  switch (depth) {
    case ColourDepth::TrueColour:
      return "--colours=24bit";
    case ColourDepth::Palette256:
      return "--colours=256";
    case ColourDepth::Ansi16:
    case ColourDepth::Monochrome:
      break;
  }
  return "--colours=16";
}

// The environment in which the viewer picks the same colour depth inside tmux.
const char* ViewerEnvironment(ColourDepth depth) {
  // The result is pasted straight in front of the viewer's command, so the non-empty strings must
  // keep their closing space.
  switch (depth) {
    case ColourDepth::TrueColour:
      return "";
    case ColourDepth::Palette256:
      return "env -u COLORTERM TERM=tmux-256color ";
    case ColourDepth::Ansi16:
    case ColourDepth::Monochrome:
      break;
  }
  return "env -u COLORTERM TERM=screen ";
}

// GoogleTest finds this through the argument's namespace and prints a case by its name instead of
// dumping the bytes of the struct. It has to stay in the namespace of ReplayCase.
void PrintTo(const ReplayCase& c, std::ostream* os) {
  *os << c.name;
}

class AnsiReplayTest : public testing::TestWithParam<ReplayCase> {};

TEST_P(AnsiReplayTest, ShowsWhatTheViewerShows) {
  // The skip comes before any work is done, so a machine without tmux reports a skipped test and
  // not a failed one.
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  const ReplayCase& c = GetParam();
  TempDirectory work;
  const std::string dir = work.Path();
  const Bytes frame = c.sampleFrame >= 0 ? SampleFrame(c.sampleFrame) : MakeFrame(c.seed);
  // A second frame and a partial tail around it: only frame 1 is asked for.
  Bytes picture = Join({MakeFrame(c.seed + 7), frame});
  // The tail is shorter than a frame, so the file holds two whole frames, 0 and 1, and some
  // leftover bytes.
  picture.resize(picture.size() + 1234, 0x41);
  WriteFile(dir + "/pic.bin", picture);
  Outcome got =
      Export(dir, {"-n", "1", ColoursOption(c.depth), "-f", "ansi", "-o", "out.ans", "pic.bin"});
  ASSERT_EQ(got.exitCode, 0) << got.console;

  TmuxSession replay;
  // The sleep keeps the pane's command running after `cat` ends, so the screen is still there to
  // be queried and captured.
  ASSERT_TRUE(replay.Start("cat " + Quote(dir + "/out.ans") + "; exec sleep 600"));
  // The made frames hold only glyphs the tests' own table knows: they are checked against it.
  if (c.sampleFrame < 0) {
    ASSERT_TRUE(ShowsFrame(replay, frame, c.depth, FrameRows, FrameColumns));
  }
  ASSERT_TRUE(WaitUntil([&] { return replay.Query("#{cursor_y}") == "25"; }));

  // The viewer is given the frame alone in a file, so it needs no keys to reach it, and the decoy
  // and tail cannot affect what it shows.
  WriteFile(dir + "/one.bin", frame);
  TmuxSession viewer;
  ASSERT_TRUE(viewer.Start("cd " + Quote(dir) + " && " + ViewerEnvironment(c.depth) +
                           Quote(LUMAPIX_BIN) + " one.bin; exec sleep 600"));
  const Screen replayed = replay.Capture();
  // The export keeps every cell's own background; the viewer draws a full block that does not
  // blink on its foreground (font seams would show the background), and that alone differs.
  auto asViewed = [&](int row, int col) {
    Cell cell = replayed.At(row, col);
    // Example: a steady full block with white on blue is exported as white on blue but viewed as
    // white on white, so its background is replaced by its foreground before the comparison.
    // Blinking blocks are compared unchanged.
    if (cell.ch == U'\u2588' && !cell.blink && c.depth != ColourDepth::Monochrome)
      cell.bg = cell.fg;
    return cell;
  };
  std::vector<std::string> differences;
  // The viewer may still be starting, so its screen is captured again on each try. The result of
  // WaitUntil is not used: `differences` keeps what the last try found, and the expectation below
  // prints it.
  WaitUntil([&] {
    const Screen shown = viewer.Capture();
    // Without this, mismatches from a screen that was not yet drawn would stay in the list and
    // fail the test after the screens agree.
    differences.clear();
    for (int row = 0; row < FrameRows; ++row)
      for (int col = 0; col < FrameColumns; ++col)
        if (!LooksTheSame(shown.At(row, col), asViewed(row, col)) && differences.size() < 5)
          differences.push_back("row " + std::to_string(row) + " col " + std::to_string(col) +
                                ": viewer U+" + std::to_string(shown.At(row, col).ch) + " " +
                                Describe(shown.At(row, col).bg) + ", export U+" +
                                std::to_string(replayed.At(row, col).ch) + " " +
                                Describe(replayed.At(row, col).bg));
    return differences.empty();
  });
  EXPECT_TRUE(differences.empty()) << testing::PrintToString(differences);
  // Every row ended in the terminal's own colours: the row below is untouched.
  EXPECT_EQ(replayed.At(25, 0).bg, Colour{});
}

INSTANTIATE_TEST_SUITE_P(Frames, AnsiReplayTest,
                         testing::Values(ReplayCase{"Title24", 0, 1, ColourDepth::TrueColour},
                                         ReplayCase{"Codes24", 1, 1, ColourDepth::TrueColour},
                                         ReplayCase{"Attributes24", 2, 1, ColourDepth::TrueColour},
                                         ReplayCase{"Windows24", 3, 1, ColourDepth::TrueColour},
                                         ReplayCase{"Blink24", 4, 1, ColourDepth::TrueColour},
                                         ReplayCase{"Random24", -1, 3, ColourDepth::TrueColour},
                                         ReplayCase{"Attributes256", 2, 1, ColourDepth::Palette256},
                                         ReplayCase{"Windows256", 3, 1, ColourDepth::Palette256},
                                         ReplayCase{"Random256", -1, 4, ColourDepth::Palette256},
                                         ReplayCase{"Attributes16", 2, 1, ColourDepth::Ansi16},
                                         ReplayCase{"Codes16", 1, 1, ColourDepth::Ansi16},
                                         ReplayCase{"Random16", -1, 5, ColourDepth::Ansi16}),
                         [](const testing::TestParamInfo<ReplayCase>& info) {
                           // Gives names such as
                           // Frames/AnsiReplayTest.ShowsWhatTheViewerShows/Title24, which can be
                           // picked with a test filter.
                           return info.param.name;
                         });

// With --ice the bright backgrounds come in their own colours and nothing blinks.
TEST(ExporterAnsi, IceShowsBrightBackgrounds) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  TempDirectory work;
  Bytes frame = MakeFrame(2);
  WriteFile(work.Path() + "/pic.bin", frame);
  // Both depths write to the same out.ans, one after the other; each turn starts a new tmux
  // session for its own replay.
  for (const char* colours : {"--colours=24bit", "--colours=16"}) {
    Outcome got = Export(work.Path(), {"--ice", colours, "-f", "ansi", "-o", "out.ans", "pic.bin"});
    ASSERT_EQ(got.exitCode, 0) << got.console;
    TmuxSession replay;
    ASSERT_TRUE(replay.Start("cat " + Quote(work.Path() + "/out.ans") + "; exec sleep 600"));
    // Seen as the attribute's fg on a background of bits 4-7, without blink; a full block on its
    // foreground.
    ASSERT_TRUE(WaitUntil([&] { return replay.Capture().Text(24).size() > 0; }));
    // Row 24 is the frame's last, so the wait for text on it lets the rows above arrive first.
    const Screen screen = replay.Capture();
    int wrong = 0;
    // A cell is two bytes, character then attribute, and cells run row by row: cell 165 is row 2,
    // column 5, with its character at byte 330 and its attribute at byte 331.
    for (int cell = 0; cell < FrameRows * FrameColumns; ++cell) {
      const std::uint8_t attribute = frame[2 * cell + 1];
      // Example: attribute 0x9F gives background 9 for an ordinary character, since with --ice all
      // four high bits are colour, but 15 for a full block, which is drawn on its foreground.
      const int background = frame[2 * cell] == 0xDB ? attribute & 0x0F : attribute >> 4;
      const Cell& got = screen.At(cell / FrameColumns, cell % FrameColumns);
      const VgaColourRow& bg = VgaColours[background];
      // The std::string makes this a comparison of text; two `const char*` would be compared as
      // addresses. In 16 colours, bit 3 of the background picks the bright half of the palette; in
      // 24 bits the table's RGB value is expected as it is.
      const Colour want = std::string(colours) == "--colours=16"
                              ? Colour::Palette(bg.ansi | (background & 8))
                              : Colour::Rgb(bg.rgb);
      // Adds 1 for a cell with the wrong background, with blink or with both, so `wrong` counts
      // cells and not faults.
      wrong += !(got.bg == want) || got.blink;
    }
    EXPECT_EQ(wrong, 0) << colours;
  }
}

// ---- Plain text -----------------------------------------------------------------------------

TEST(ExporterText, GlyphRowsWithTheirBlanksAndAnEmptyLineBetweenFrames) {
  TempDirectory work;
  // Ascii frames let the expected text be built byte for byte, without a table from character
  // codes to Unicode. The one exception is the full block put in below.
  Bytes first = MakeFrame(1, FrameCharacters::Ascii), second = MakeFrame(2, FrameCharacters::Ascii);
  for (int col = 70; col < 80; ++col) first[2 * col] = ' ';  // row 0 ends in blanks
  // Cell 81 is row 1, column 1, as 81 = 1 * 80 + 1.
  first[2 * 81] = 0xDB;                                      // a full block in row 1
  Bytes picture = Join({first, second});
  // A whole frame is 25 * 80 * 2 = 4000 bytes, so this tail is one byte short of a third frame.
  // The longest possible tail must still add nothing to the output.
  picture.resize(picture.size() + 3999, 'x');
  WriteFile(work.Path() + "/pic.bin", picture);
  // No -f is given: the format follows from the ending of the output name, as it does in the PNG
  // and HTML tests.
  Outcome got = Export(work.Path(), {"-o", "pic.txt", "pic.bin"});
  ASSERT_EQ(got.exitCode, 0) << got.console;
  std::string want;
  for (const Bytes* frame : {&first, &second}) {
    // The empty line goes before the second frame and not after each one, so the file must not end
    // in an extra newline.
    if (frame == &second) want += '\n';
    for (int row = 0; row < FrameRows; ++row) {
      for (int col = 0; col < FrameColumns; ++col) {
        std::uint8_t ch = (*frame)[2 * (row * FrameColumns + col)];
        // The full block becomes three bytes of UTF-8, while the other characters stay one byte
        // each.
        want += ch == 0xDB ? "\u2588" : std::string(1, static_cast<char>(ch));
      }
      want += '\n';
    }
  }
  EXPECT_EQ(ReadFile(work.Path() + "/pic.txt"), want);
}

// ---- PNG ------------------------------------------------------------------------------------

struct Image {
  int width = 0, height = 0;
  // Three bytes a pixel, red first, rows from the top down with no padding between them.
  std::vector<std::uint8_t> rgb;
  // Returns the pixel as 0xRRGGBB, the form in which the tests write colours. Neither coordinate
  // is checked, so both must lie inside the image. In an image 640 wide, pixel (3, 2) starts at
  // byte 3 * (2 * 640 + 3) = 3849.
  std::uint32_t At(int x, int y) const {
    const std::uint8_t* p = &rgb[3 * (static_cast<std::size_t>(y) * width + x)];
    return static_cast<std::uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
  }
};

// Decodes a whole PNG through libpng's simplified interface. A missing file and a broken one both
// give an empty result, which the callers turn into a test failure.
std::optional<Image> ReadPng(const std::string& path) {
  png_image image{};
  // libpng refuses the structure unless the version is filled in before the first call.
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  // Asks libpng to convert whatever the file stores, a palette for instance, to 8-bit RGB. It must
  // be set after the header is read and before PNG_IMAGE_SIZE, which works out the buffer size
  // from it.
  image.format = PNG_FORMAT_RGB;
  Image out{static_cast<int>(image.width), static_cast<int>(image.height), {}};
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means rows packed tightly, which is the layout Image::At counts on.
  if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) return std::nullopt;
  return out;
}

// A PSF 2 font of 8 x 16 glyphs: a box for U+FFFD, "A" and a blank; no blocks, so those are
// drawn by the exporter itself.
Bytes TinyFont() {
  // PSF 2 header fields are 32-bit and little-endian: 32 is written as 20 00 00 00, whatever the
  // byte order of the machine.
  auto le32 = [](Bytes& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  Bytes font = {0x72, 0xB5, 0x4A, 0x86};
  // In order: version 0, header size 32 (the 4 magic bytes and these 7 fields), flag 1 for a
  // Unicode table, 3 glyphs, 16 bytes a glyph, height 16, width 8. Adding a glyph means changing
  // the 3 and adding an entry to the table at the end.
  for (std::uint32_t field : {0u, 32u, 1u, 3u, 16u, 16u, 8u}) le32(font, field);
  for (int y = 0; y < 16; ++y) font.push_back(y == 0 || y == 15 ? 0xFF : 0x81);  // replacement
  // 0x3C sets the middle four of the eight pixels, so "A" is a plain bar in rows 4 to 11. Its
  // shape does not matter to the tests, which sample no pixel of it.
  for (int y = 0; y < 16; ++y) font.push_back(y >= 4 && y < 12 ? 0x3C : 0x00);   // "A"
  for (int y = 0; y < 16; ++y) font.push_back(0x00);                             // blank
  // One entry a glyph, in glyph order: the character in UTF-8, then 0xFF to end the entry. EF BF
  // BD is U+FFFD, so it belongs to glyph 0, the box.
  const Bytes table = {0xEF, 0xBF, 0xBD, 0xFF, 'A', 0xFF, ' ', 0xFF};            // U+FFFD, "A", " "
  font.insert(font.end(), table.begin(), table.end());
  return font;
}

// Compresses in a single deflate call, so the output buffer must hold the whole result from the
// start. The tiny font is 32 + 48 + 8 = 88 bytes, and the 128 extra bytes leave room for the gzip
// header and trailer.
Bytes Gzipped(const Bytes& data) {
  z_stream stream{};
  // Adding 16 to the window bits makes zlib write a gzip wrapper in place of its own, which is
  // what a .psf.gz file holds.
  deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  Bytes out(data.size() + 128);
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  // Cuts the buffer to the bytes written, so no zeros follow the gzip trailer.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// Every attribute three times: a full block, a blank and an upper half block; then "A", and
// one smiley that the tiny font lacks.
constexpr std::uint8_t ChartCharacters[3] = {0xDB, 0x20, 0xDF};
// The chart takes 256 * 3 = 768 cells, and attribute a sits in cells 3a to 3a + 2. Cell 94, for
// example, has attribute 94 / 3 = 31 (0x1F) and character 94 % 3 = 1, the blank. ExporterPngTest
// finds its cells by the same sum, so the two must change together.
Bytes ChartFrame() {
  Bytes frame(FrameSize);
  for (int cell = 0; cell < FrameRows * FrameColumns; ++cell) {
    frame[2 * cell] = cell < 768 ? ChartCharacters[cell % 3] : 'A';
    frame[2 * cell + 1] = cell < 768 ? static_cast<std::uint8_t>(cell / 3) : 0x07;
  }
  // The last cell of the frame, 1999, takes the smiley. It is the one character that the exporter
  // has to report as missing from the tiny font.
  frame[2 * 1999] = 0x01;
  return frame;
}

struct PngCase {
  const char* name;
  bool ice;
  bool nine;
  // True takes the console font installed on the machine, and the case is skipped where there is
  // none; false takes TinyFont, which is always there because the test writes it.
  bool systemFont;
};

void PrintTo(const PngCase& c, std::ostream* os) {
  *os << c.name;
}

class ExporterPngTest : public testing::TestWithParam<PngCase> {};

TEST_P(ExporterPngTest, EveryAttributeInItsColours) {
  const PngCase& c = GetParam();
  const std::string systemFont = "/usr/share/consolefonts/Uni2-VGA16.psf.gz";
  if (c.systemFont && !fs::exists(systemFont)) GTEST_SKIP() << "no " << systemFont;
  TempDirectory work;
  WriteFile(work.Path() + "/chart.bin", ChartFrame());
  WriteFile(work.Path() + "/tiny.psf.gz", Gzipped(TinyFont()));
  std::vector<std::string> args = {"-o", "chart.png", "chart.bin"};
  args.push_back("--font=" + (c.systemFont ? systemFont : std::string("tiny.psf.gz")));
  if (c.ice) args.push_back("--ice");
  if (c.nine) args.push_back("--nine");
  Outcome got = Export(work.Path(), args);
  ASSERT_EQ(got.exitCode, 0) << got.console;
  // The tiny font lacks the block characters too, but the message counts 1, the smiley: blocks are
  // drawn without the font and are not missing. For the system font no message is checked.
  if (!c.systemFont) {
    EXPECT_EQ(got.console,
              "lumapix-export: tiny.psf.gz: 1 character not in the font, drawn as its "
              "replacement glyph\n");
  }
  std::optional<Image> image = ReadPng(work.Path() + "/chart.png");
  ASSERT_TRUE(image);
  // --nine widens each cell by one column, so the picture is 720 pixels wide instead of 640. The
  // height stays 25 * 16 = 400.
  const int cellWidth = c.nine ? 9 : 8;
  ASSERT_EQ(image->width, 80 * cellWidth);
  ASSERT_EQ(image->height, 400);
  std::vector<std::string> wrong;
  // Checks one pixel, given from the cell's top left corner. Cell 94 is column 14 of row 1, so at
  // 8 pixels a cell its corner is (112, 16). At most ten mismatches are kept, so a wrong palette
  // does not flood the log.
  auto expect = [&](int cell, int x, int y, std::uint32_t want, const char* what) {
    int left = cell % 80 * cellWidth, top = cell / 80 * 16;
    std::uint32_t pixel = image->At(left + x, top + y);
    if (pixel != want && wrong.size() < 10)
      wrong.push_back("attribute " + std::to_string(cell / 3) + " " + what);
  };
  for (int attribute = 0; attribute < 256; ++attribute) {
    const std::uint32_t fg = VgaColours[attribute & 15].rgb;
    // Without --ice, bit 7 means blink and is masked off: attribute 0x9F has background 1, and
    // with --ice background 9.
    const std::uint32_t bg = VgaColours[c.ice ? attribute >> 4 : (attribute >> 4) & 7].rgb;
    const int cell = 3 * attribute;
    expect(cell, 3, 8, fg, "full block");
    // The last pixel of an 8 x 16 cell, which shows that the block reaches the edges and not just
    // the middle.
    expect(cell, 7, 15, fg, "full block corner");
    expect(cell + 1, 3, 8, bg, "blank");
    expect(cell + 2, 4, 3, fg, "upper half");
    expect(cell + 2, 4, 12, bg, "lower half");
    if (c.nine) {
      // Column 8 is the added one. The block must run on into it, or adjoining blocks would show a
      // gap, and a blank must fill it with background.
      expect(cell, 8, 8, fg, "full block's ninth column");
      expect(cell + 1, 8, 8, bg, "blank's ninth column");
    }
  }
  EXPECT_TRUE(wrong.empty()) << testing::PrintToString(wrong);
}

INSTANTIATE_TEST_SUITE_P(Fonts, ExporterPngTest,
                         testing::Values(PngCase{"DrawnBlink", false, false, false},
                                         PngCase{"DrawnIce", true, false, false},
                                         PngCase{"DrawnNine", false, true, false},
                                         PngCase{"SystemBlink", false, false, true},
                                         PngCase{"SystemIceNine", true, true, true}),
                         [](const testing::TestParamInfo<PngCase>& info) {
                           return info.param.name;
                         });

TEST(ExporterPng, OneFileAFrameByTheNamePattern) {
  TempDirectory work;
  WriteFile(work.Path() + "/pic.bin", Join({ChartFrame(), MakeFrame(1), MakeFrame(2)}));
  WriteFile(work.Path() + "/tiny.psf", TinyFont());
  // Frames 1 and 2 of three are asked for, and the files must be numbered by the frames' own
  // numbers, so f-001 and f-002 and not f-000 and f-001. The exact listing also shows that frame 0
  // was not written.
  Outcome got =
      Export(work.Path(), {"--font=tiny.psf", "-n", "1-2", "-o", "f-%03d.png", "pic.bin"});
  ASSERT_EQ(got.exitCode, 0) << got.console;
  EXPECT_EQ(Listing(work.Path()),
            (std::vector<std::string>{"f-001.png", "f-002.png", "pic.bin", "tiny.psf"}));
  EXPECT_TRUE(ReadPng(work.Path() + "/f-002.png"));
  // Several frames into one name is refused before anything is written.
  got = Export(work.Path(), {"--font=tiny.psf", "-n", "all", "-o", "all.png", "pic.bin"});
  EXPECT_EQ(got.exitCode, 1);
  EXPECT_NE(got.console.find("%d"), std::string::npos) << got.console;
  EXPECT_FALSE(fs::exists(work.Path() + "/all.png"));
}

// ---- HTML in a real browser ----------------------------------------------------------------

std::optional<std::string> Chromium() {
  // Returns the first of the two paths that this user may execute, or nothing, on which the
  // browser tests skip.
  for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
    if (access(path, X_OK) == 0) return std::string(path);
  return std::nullopt;
}

// A screenshot of the page `page` (a file in `dir`) as headless Chromium draws it in a window
// of `size` ("W,H"), with `flags` added; empty when Chromium or the picture fails.
std::optional<Image> ChromiumScreenshot(const std::string& chromium, const std::string& dir,
                                        const std::string& page, const std::string& size,
                                        const std::vector<std::string>& flags) {
  // A new profile for each call keeps settings and caches of one run out of the next. It is
  // removed when the function returns, after the browser has ended.
  TempDirectory profile;
  // `timeout` ends a browser that hangs after 120 seconds. Its exit code is then not 0, so the
  // caller gets an empty result and does not wait for ever.
  std::vector<std::string> command = {"timeout",
                                      "120",
                                      chromium,
                                      "--headless",
                                      "--disable-gpu",
                                      "--no-first-run",
                                      "--disable-background-networking",
                                      "--disable-component-update",
                                      "--disable-sync",
                                      "--user-data-dir=" + profile.Path(),
                                      "--hide-scrollbars",
                                      "--window-size=" + size,
                                      "--screenshot=" + dir + "/shot.png"};
  command.insert(command.end(), flags.begin(), flags.end());
  // Chromium refuses to start as root while its sandbox is on, and tests in containers often run
  // as root.
  if (geteuid() == 0) command.push_back("--no-sandbox");
  command.push_back("file://" + dir + "/" + page);
  if (RunTool(command) != 0) return std::nullopt;
  return ReadPng(dir + "/shot.png");
}

// Blocks, shades, box lines and blanks in every attribute.
constexpr std::uint8_t RichCharacters[] = {0xDB, 0x20, 0xB0, 0xB1, 0xB2, 0xC4, 0xB3,
                                           0xC5, 0xCD, 0xBA, 0xCE, 0xDF, 0xDC, 0xC9};
// The 14 characters repeat along the cells while the attribute moves on by 7 a cell and 1 more a
// row, wrapping at 256. Cell 100, for example, has character 100 % 14 = 2 (0xB0) and attribute 700
// + 1 = 701, less 512, which is 189 (0xBD).
Bytes RichFrame() {
  Bytes frame(FrameSize);
  for (int cell = 0; cell < FrameRows * FrameColumns; ++cell) {
    frame[2 * cell] = RichCharacters[cell % sizeof RichCharacters];
    frame[2 * cell + 1] = static_cast<std::uint8_t>(cell * 7 + cell / 80);
  }
  return frame;
}

// Allows each of red, green and blue to be off by up to 12, for the browser's own rounding and
// colour handling. 0x3C3030 is near 0x303030, and 0x3D3030 is not.
bool Near(std::uint32_t got, std::uint32_t want) {
  for (int shift : {0, 8, 16})
    if (std::abs(static_cast<int>((got >> shift) & 0xFF) -
                 static_cast<int>((want >> shift) & 0xFF)) > 12)
      return false;
  return true;
}

// Whether `got` is a blend of `a` and `b`, as an anti-aliased edge or a shade is.
bool Between(std::uint32_t got, std::uint32_t a, std::uint32_t b) {
  // Each channel is judged alone and the range is widened by 12 at both ends. Between 0x000000 and
  // 0xAA0000, 0x550000 passes but 0x550D00 fails, its green being 13. When `a` and `b` are equal
  // this is the same test as Near.
  for (int shift : {0, 8, 16}) {
    int g = (got >> shift) & 0xFF, x = (a >> shift) & 0xFF, y = (b >> shift) & 0xFF;
    if (g < std::min(x, y) - 12 || g > std::max(x, y) + 12) return false;
  }
  return true;
}

// A full block that does not blink is its foreground edge to edge, background included; a
// blinking one keeps its own background, which its off phase shows; with --ice none blinks.
TEST(ExporterHtml, FullBlocksThatDoNotBlinkHaveTheirForegroundBehind) {
  TempDirectory work;
  Bytes frame(FrameSize, 0);
  const std::uint8_t attributes[] = {0x1F, 0x9F, 0x70, 0xC9};
  // Each attribute takes two cells, a full block and an "x", so four bytes. The "x" shows the
  // attribute's true background beside the block's replaced one.
  for (int i = 0; i < 4; ++i) {
    frame[4 * i] = 0xDB;
    frame[4 * i + 1] = attributes[i];
    frame[4 * i + 2] = 'x';
    frame[4 * i + 3] = attributes[i];
  }
  WriteFile(work.Path() + "/blocks.bin", frame);
  // The expected HTML of the first eight cells. Without --ice, 0x9F blinks, so block and "x" share
  // one span with background 1 and class k. With --ice it is steady: the block goes on 15, the "x"
  // on 9, and the span has to split.
  const struct {
    bool ice;
    const char* row;
  } cases[] = {
      {false,
       "<span class=\"f15 b15\">\u2588</span><span class=\"f15 b1\">x</span>"
       "<span class=\"f15 b1 k\">\u2588x</span><span class=\"f0 b0\">\u2588</span>"
       "<span class=\"f0 b7\">x</span><span class=\"f9 b4 k\">\u2588x</span>"},
      {true,
       "<span class=\"f15 b15\">\u2588</span><span class=\"f15 b1\">x</span>"
       "<span class=\"f15 b15\">\u2588</span><span class=\"f15 b9\">x</span>"
       "<span class=\"f0 b0\">\u2588</span><span class=\"f0 b7\">x</span>"
       "<span class=\"f9 b9\">\u2588</span><span class=\"f9 b12\">x</span>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ice ? "ice" : "blink");
    std::vector<std::string> args = {"-o", "blocks.html", "blocks.bin"};
    if (c.ice) args.push_back("--ice");
    Outcome got = Export(work.Path(), args);
    ASSERT_EQ(got.exitCode, 0) << got.console;
    const std::string page = ReadFile(work.Path() + "/blocks.html");
    EXPECT_NE(page.find(c.row), std::string::npos) << page.substr(page.find("<pre"), 600);
  }
}

class ExporterHtmlTest : public testing::TestWithParam<bool> {};

TEST_P(ExporterHtmlTest, EveryCellInItsColoursInChromium) {
  const bool ice = GetParam();
  std::optional<std::string> chromium = Chromium();
  if (!chromium) GTEST_SKIP() << "chromium is not installed (apt-get install chromium)";
  TempDirectory work;
  const Bytes frame = RichFrame();
  WriteFile(work.Path() + "/rich.bin", frame);
  std::vector<std::string> args = {"-o", "rich.html", "rich.bin"};
  if (ice) args.push_back("--ice");
  Outcome got = Export(work.Path(), args);
  ASSERT_EQ(got.exitCode, 0) << got.console;
  const std::string page = ReadFile(work.Path() + "/rich.html");
  // The page must stand on its own, with no script and no address to load anything from.
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("http"), std::string::npos);

  // Reduced motion holds the blinking text in its on phase for the picture.
  std::optional<Image> shot = ChromiumScreenshot(*chromium, work.Path(), "rich.html", "1000,600",
                                                 {"--force-prefers-reduced-motion"});
  ASSERT_TRUE(shot);

  // The picture starts inside the page's 16-pixel padding, and its rows are 18 pixels high.
  // Its width is measured where no glyph reaches past its cell: a quarter down each row, at the
  // row's last picture pixel (the median over the rows, so that one stray pixel counts for none).
  const int left = 16, top = 16;
  const double cellHeight = 18;
  std::vector<int> rights;
  for (int row = 0; row < FrameRows; ++row) {
    // A quarter down the row, so for row 0 y = 16 + 4 = 20.
    const int y = top + static_cast<int>((row + 0.25) * cellHeight);
    int right = shot->width - 1;
    while (right > left && shot->At(right, y) == 0x303030) --right;
    rights.push_back(right);
  }
  std::sort(rights.begin(), rights.end());
  // The right edge found is the last pixel inside the picture, hence the + 1. An edge at 783 gives
  // (783 - 16 + 1) / 80 = 9.6 pixels a cell. It is kept as a fraction, because a rounded width
  // would drift by many pixels over 80 columns.
  const double cellWidth = (rights[FrameRows / 2] - left + 1) / 80.0;
  // The rows touch: the last one ends at 25 rows, and the page shows below it.
  EXPECT_NE(shot->At(left + 4, top + 25 * 18 - 2), 0x303030u);
  EXPECT_EQ(shot->At(left + 4, top + 25 * 18 + 2), 0x303030u);
  std::vector<std::string> wrong;
  for (int cell = 0; cell < FrameRows * FrameColumns; ++cell) {
    const std::uint8_t ch = frame[2 * cell], attribute = frame[2 * cell + 1];
    const std::uint32_t fg = VgaColours[attribute & 15].rgb;
    const std::uint32_t bg = VgaColours[ice ? attribute >> 4 : (attribute >> 4) & 7].rgb;
    // `fx` and `fy` are fractions of the cell. With cells 9.6 wide, the centre of cell 81 (row 1,
    // column 1) is x = 16 + 14 = 30 and y = 16 + 27 = 43.
    auto pixel = [&](double fx, double fy) {
      return shot->At(left + static_cast<int>((cell % 80 + fx) * cellWidth),
                      top + static_cast<int>((cell / 80 + fy) * cellHeight));
    };
    bool ok;
    // Bit 7 means blink without --ice and a bright background with it. A blinking block keeps its
    // own background, so its edges, where the two may mix, are not checked.
    const bool blinks = !ice && (attribute & 0x80) != 0;
    if (ch == 0xDB && !blinks)  // its foreground to the cell's edges
      ok = Near(pixel(0.5, 0.5), fg) && Near(pixel(0.15, 0.05), fg) && Near(pixel(0.85, 0.95), fg);
    else if (ch == 0xDB)
      ok = Near(pixel(0.5, 0.5), fg);
    else if (ch == 0x20)
      ok = Near(pixel(0.5, 0.5), bg);
    else if (ch == 0xDF)
      ok = Near(pixel(0.5, 0.25), fg) && Near(pixel(0.5, 0.8), bg);
    else if (ch == 0xDC)
      ok = Near(pixel(0.5, 0.2), bg) && Near(pixel(0.5, 0.75), fg);
    else if (ch >= 0xB0 && ch <= 0xB2)  // shades: a blend all over
      ok = Between(pixel(0.5, 0.5), fg, bg) && Between(pixel(0.2, 0.2), fg, bg);
    else  // box lines: ink or its edge at the centre, the background in the corner
      ok = Between(pixel(0.5, 0.5), fg, bg) && Near(pixel(0.15, 0.15), bg);
    // Ten reports are enough to see a pattern; both sampled pixels are printed so that a wrong
    // colour can be told from a glyph out of place.
    if (!ok && wrong.size() < 10) {
      char text[128];
      std::snprintf(text, sizeof text, "cell %d char %02X attr %02X: centre %06X corner %06X", cell,
                    ch, attribute, pixel(0.5, 0.5), pixel(0.15, 0.15));
      wrong.push_back(text);
    }
  }
  EXPECT_TRUE(wrong.empty()) << testing::PrintToString(wrong);
}

INSTANTIATE_TEST_SUITE_P(Ice, ExporterHtmlTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "Ice" : "Blink";
                         });

// ---- Animations in a real browser --------------------------------------------------------

// Chromium plays the program's APNG and GIF: two frames of full blocks in the 16 colours at a
// delay longer than the run, so the screenshot shows the first frame, each cell in its colour
// at twice the size (--scale=2), the image drawn pixel for pixel.
TEST(ExporterAnimation, ChromiumShowsTheFirstFrameInItsColours) {
  std::optional<std::string> chromium = Chromium();
  if (!chromium) GTEST_SKIP() << "chromium is not installed (apt-get install chromium)";
  TempDirectory work;
  Bytes frames(2 * FrameSize);
  for (int cell = 0; cell < 2 * FrameRows * FrameColumns; ++cell) {
    frames[2 * cell] = 0xDB;
    // The colour goes in the low four bits, leaving background 0 and no blink. Cell 85 gets (28 +
    // 1) % 16 = 13. The same cell of the second frame is 3 or 4 colours further on, so a
    // screenshot of the wrong frame cannot pass.
    frames[2 * cell + 1] = static_cast<std::uint8_t>((cell / 3 + cell / 80) % 16);
  }
  WriteFile(work.Path() + "/blocks.bin", frames);
  for (const char* format : {"apng", "gif"}) {
    SCOPED_TRACE(format);
    const std::string image = std::string("blocks.") + format;
    Outcome got = Export(work.Path(), {"-n", "all", "-f", format, "--scale=2", "--delay=60000",
                                       "-o", image, "blocks.bin"});
    ASSERT_EQ(got.exitCode, 0) << got.console;
    // With no margin the image starts at pixel (0, 0), so the sampling below needs no offset.
    const std::string page =
        "<!doctype html><body style=\"margin:0;background:#303030\">"
        "<img src=\"" +
        image + "\" style=\"display:block;image-rendering:pixelated\">";
    WriteFile(work.Path() + "/page.html", Bytes(page.begin(), page.end()));
    // The window is larger than the 1280 x 800 image, and the scale factor of 1 makes one page
    // pixel one screenshot pixel.
    std::optional<Image> shot = ChromiumScreenshot(*chromium, work.Path(), "page.html", "1400,900",
                                                   {"--force-device-scale-factor=1"});
    ASSERT_TRUE(shot);
    std::vector<std::string> wrong;
    for (int cell = 0; cell < FrameRows * FrameColumns; ++cell) {
      const std::uint32_t want = VgaColours[frames[2 * cell + 1] & 15].rgb;
      // At --scale=2 a cell is 16 x 32 pixels, and this is its centre.
      const std::uint32_t at = shot->At((cell % 80) * 16 + 8, (cell / 80) * 32 + 16);
      if (!Near(at, want) && wrong.size() < 10) {
        char text[64];
        std::snprintf(text, sizeof text, "cell %d: %06X, not %06X", cell, at, want);
        wrong.push_back(text);
      }
    }
    EXPECT_TRUE(wrong.empty()) << testing::PrintToString(wrong);
  }
}

// ---- Failures -------------------------------------------------------------------------------

struct FailureCase {
  const char* name;
  std::vector<std::string> args;
  // In these cases 1 means that the request was wrong (option, format, frame number) and 2 that
  // reading or writing a file failed.
  int exitCode;
  const char* message;  // the whole of standard error
  std::function<void()> inChild;
  bool asAnotherUser = false;  // run by root as an unprivileged user
};

void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.name;
}

class ExporterFailureTest : public testing::TestWithParam<FailureCase> {};

// Every case runs in the same prepared directory, so the names in the arguments refer to the files
// made here. A failure must print its message and leave the directory as it was.
TEST_P(ExporterFailureTest, OneLineItsCodeAndNoOutput) {
  const FailureCase& c = GetParam();
  TempDirectory work;
  const std::string dir = work.Path();
  WriteFile(dir + "/pic.bin", Join({MakeFrame(1), MakeFrame(2)}));
  // An existing output file: the cases that name it check that a failed export does not cut it
  // short or replace it.
  WriteFile(dir + "/old.ans", Bytes{'o', 'l', 'd'});
  fs::create_directory(dir + "/dir");
  WriteFile(dir + "/secret.bin", MakeFrame(3));
  // Mode 0 stops an ordinary user, but root reads the file all the same, which is why the
  // Unreadable case changes user.
  chmod((dir + "/secret.bin").c_str(), 0);
  // Lets another user enter the directory, without which the unprivileged run would fail on the
  // path and not on the file.
  chmod(dir.c_str(), 0755);
  std::string program = LUMAPIX_EXPORT_BIN;
  if (c.asAnotherUser && geteuid() == 0) {
    // The copy is for a user who may not reach the build directory. It does not change the user;
    // that is done by the case's `inChild`.
    program = UnprivilegedCopyOf(LUMAPIX_EXPORT_BIN, dir);
    if (program.empty()) GTEST_SKIP() << "user " << UnprivilegedUser << " cannot reach " << dir;
  }
  // Taken after the program may have been copied into `dir`, so that the copy is not counted as
  // something the exporter left behind.
  const std::vector<std::string> before = Listing(dir);
  Outcome got = Export(dir, c.args, c.inChild, program);
  EXPECT_EQ(got.exitCode, c.exitCode);
  EXPECT_EQ(got.console, c.message);
  EXPECT_EQ(got.report, "");
  EXPECT_EQ(Listing(dir), before);  // no output, no temporary file left
  EXPECT_EQ(ReadFile(dir + "/old.ans"), "old");
}

// Limits files written by the exporter to 5000 bytes. Passing the limit also raises SIGXFSZ, which
// by default kills the process, so the case's exit code 2 and message need the write to fail with
// an error instead. Exit code 125 is expected by no case, so a failed setup shows up as one.
void SmallFileSizeLimit() {
  struct rlimit limit = {5000, 5000};
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
}

void UnprivilegedWhenRoot() {
  // Without root there is no privilege to give up, and mode 0 is enough.
  if (geteuid() != 0) return;  // the file is unreadable to its owner already
  if (!BecomeUnprivileged()) _exit(125);
}

// pic.bin has frames 0 and 1, so frame 2 is the first that is out of range. ControlBytesInTheName
// wants the name quoted in the shell's style: ESC as \033, BEL as \a and the byte 0xFF as \377, so
// that a file name cannot send commands to the terminal.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExporterFailureTest,
    testing::Values(
        FailureCase{"MissingFile",
                    {"nofile.bin"},
                    2,
                    "lumapix-export: nofile.bin: No such file or directory\n",
                    {}},
        FailureCase{"Directory", {"dir"}, 2, "lumapix-export: dir: Is a directory\n", {}},
        FailureCase{"Unreadable",
                    {"secret.bin"},
                    2,
                    "lumapix-export: secret.bin: Permission denied\n",
                    UnprivilegedWhenRoot,
                    true},
        FailureCase{"FrameOutOfRange",
                    {"-n", "2", "-o", "old.ans", "pic.bin"},
                    1,
                    "lumapix-export: pic.bin: no frame 2 (frames 0 to 1)\n",
                    {}},
        FailureCase{"RangeEndOutOfRange",
                    {"-n", "1-5", "pic.bin"},
                    1,
                    "lumapix-export: pic.bin: no frame 5 (frames 0 to 1)\n",
                    {}},
        FailureCase{"BadOption",
                    {"--colour-depth=8", "pic.bin"},
                    1,
                    "lumapix-export: unknown option '--colour-depth' (see lumapix-export "
                    "--help)\n",
                    {}},
        FailureCase{"BadFormat",
                    {"-f", "jpeg", "pic.bin"},
                    1,
                    "lumapix-export: -f: unknown format 'jpeg' (ansi, artansi, html, text, png, "
                    "apng, gif, bin)\n",
                    {}},
        FailureCase{"ControlBytesInTheName",
                    {"x\x1b]0;pwn\a\xff"},
                    2,
                    "lumapix-export: 'x'$'\\033'']0;pwn'$'\\a\\377': No such file or directory\n",
                    {}},
        FailureCase{"OutputInMissingDirectory",
                    {"-o", "missing/out.ans", "pic.bin"},
                    2,
                    "lumapix-export: missing/out.ans: No such file or directory\n",
                    {}},
        FailureCase{"FullDevice",
                    {"-o", "/dev/full", "pic.bin"},
                    2,
                    "lumapix-export: /dev/full: No space left on device\n",
                    {}},
        FailureCase{"FileSizeLimit",
                    {"-o", "old.ans", "pic.bin"},
                    2,
                    "lumapix-export: old.ans: File too large\n",
                    SmallFileSizeLimit}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// Every write to /dev/full fails with "No space left on device". Output is often buffered, so the
// error may not appear until the last flush; the exporter has to notice it there too, for a
// picture and for its help text.
TEST(ExporterOutput, FullStandardOutputIsAFailure) {
  TempDirectory work;
  WriteFile(work.Path() + "/pic.bin", MakeFrame(1));
  for (const char* args : {"pic.bin", "--help"}) {
    Outcome got = ExportRedirected(work.Path(), args, "> /dev/full");
    EXPECT_EQ(got.exitCode, 2) << args;
    EXPECT_EQ(got.console, "lumapix-export: standard output: No space left on device\n");
  }
}

TEST(ExporterOutput, ReplacesAFileWholeKeepingItsPermissions) {
  TempDirectory work;
  // Ascii characters take one byte each in the text file, which makes its size exact: 25 rows of
  // 80 characters and a newline, 25 * 81 = 2025 bytes.
  WriteFile(work.Path() + "/pic.bin", MakeFrame(1, FrameCharacters::Ascii));
  WriteFile(work.Path() + "/out.txt", Bytes{'o', 'l', 'd'});
  // A mode that a newly created file would not usually get, so finding it afterwards shows that it
  // was carried over from the old file.
  chmod((work.Path() + "/out.txt").c_str(), 0640);
  // The lone "-" makes the exporter read the picture from standard input, which the shell connects
  // to pic.bin.
  Outcome got = ExportRedirected(work.Path(), "-o out.txt -", "< pic.bin");
  ASSERT_EQ(got.exitCode, 0) << got.console;
  EXPECT_EQ(ReadFile(work.Path() + "/out.txt").size(), 25u * 81u) << got.console;
  struct stat info {};
  ASSERT_EQ(stat((work.Path() + "/out.txt").c_str(), &info), 0);
  // The mask drops the file type bits, leaving the permissions alone.
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(Listing(work.Path()), (std::vector<std::string>{"out.txt", "pic.bin"}));
}

}  // namespace
}  // namespace e2e
