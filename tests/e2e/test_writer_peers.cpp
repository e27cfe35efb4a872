// The exporter's picture writers checked by programs we did not write: ansilove draws our art
// tools' ANSI as it draws the BIN of the same frames, and Python's Pillow decodes our GIF and
// APNG to the frames, delays and cell colours they should have; each the writers alone and
// through lumapix-export's command line.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <random>
#include <sstream>

#include "exporter/apng_writer.h"
#include "exporter/art_ansi_writer.h"
#include "exporter/bin_writer.h"
#include "exporter/gif_writer.h"
#include "pure/colours.h"
#include "tests/e2e/program_run.h"
#include "tests/temp_directory.h"

namespace {

using Frame = std::array<std::uint8_t, host::ScreenBytes>;
constexpr const char* Ansilove = "/usr/bin/ansilove";
constexpr const char* Python = "/usr/bin/python3";

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return static_cast<bool>(out);
}

e2e::Outcome RunTool(const std::string& binary, const std::string& dir,
                     const std::vector<std::string>& args) {
  e2e::ProgramRun run(binary);
  run.StartDetached(dir, args);
  return run.Finish();
}

struct Rgba {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
};

std::optional<Rgba> ReadPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  image.format = PNG_FORMAT_RGB;
  Rgba out{static_cast<int>(image.width), static_cast<int>(image.height),
           std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
  if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) return std::nullopt;
  return out;
}

// Random glyphs but the five control bytes, every attribute in turn; the last frame's lower
// half blank on black and blank on colours, where rows are cut short.
std::vector<Frame> PeerFrames() {
  std::mt19937 random(26);
  std::vector<Frame> frames(3);
  for (std::size_t f = 0; f < frames.size(); ++f) {
    for (int cell = 0; cell < 2000; ++cell) {
      std::uint8_t code;
      do code = static_cast<std::uint8_t>(random());
      while (exporter::ArtAnsiLookAlike(code) != code);
      frames[f][2 * cell] = code;
      frames[f][2 * cell + 1] = static_cast<std::uint8_t>((f * 2000 + cell) % 256);
      if (f == 2 && cell >= 1200) {
        frames[f][2 * cell] = ' ';
        frames[f][2 * cell + 1] = cell % 7 == 0 ? 0x17 : 0x0F;
      }
    }
  }
  return frames;
}

TEST(WriterPeers, AnsiloveDrawsTheArtAnsiAsTheBin) {
  if (access(Ansilove, X_OK) != 0) GTEST_SKIP() << "ansilove is not installed";
  TempDirectory work;
  const std::vector<Frame> frames = PeerFrames();
  for (bool ice : {false, true}) {
    for (bool nine : {false, true}) {
      SCOPED_TRACE(std::string(ice ? "iCE" : "blink") + (nine ? ", 9 pixels" : ", 8 pixels"));
      exporter::SauceFields fields;
      fields.ice = ice;
      fields.nine = nine;
      fields.title = "peer check";
      exporter::ArtAnsiWriter writer(fields);
      std::string ans, bin;
      for (const Frame& frame : frames) {
        writer.AddFrame(frame, ans);
        // ansilove's BIN reader, without iCE, draws bit 7 unlike its ANSI reader's steady
        // colours: compare with the frames as their on phase shows them, bit 7 off.
        Frame shown = frame;
        if (!ice)
          for (std::size_t cell = 1; cell < shown.size(); cell += 2) shown[cell] &= 0x7F;
        exporter::AppendBinFrame(bin, shown);
      }
      writer.Finish(ans);
      ASSERT_TRUE(WriteFile(work.Path() + "/pic.ans", ans));
      ASSERT_TRUE(WriteFile(work.Path() + "/pic.bin", bin));
      // -S: the SAUCE record says iCE, the letter spacing and the CRT's aspect (-d).
      e2e::Outcome drawn = RunTool(Ansilove, work.Path(), {"-S", "-q", "-o", "ans.png", "pic.ans"});
      ASSERT_EQ(drawn.exitCode, 0) << drawn.console;
      std::vector<std::string> args = {"-q", "-c", "80", "-d", "-b", nine ? "9" : "8"};
      if (ice) args.push_back("-i");
      args.insert(args.end(), {"-o", "bin.png", "pic.bin"});
      drawn = RunTool(Ansilove, work.Path(), args);
      ASSERT_EQ(drawn.exitCode, 0) << drawn.console;
      std::optional<Rgba> fromAnsi = ReadPng(work.Path() + "/ans.png");
      std::optional<Rgba> fromBin = ReadPng(work.Path() + "/bin.png");
      ASSERT_TRUE(fromAnsi && fromBin);
      EXPECT_EQ(fromAnsi->width, fromBin->width);
      ASSERT_EQ(fromAnsi->height, fromBin->height);
      std::size_t differ = 0;
      for (std::size_t k = 0; k < fromAnsi->rgb.size(); ++k)
        differ += fromAnsi->rgb[k] != fromBin->rgb[k];
      EXPECT_EQ(differ, 0u);
    }
  }
}

// ---- GIF and APNG in Pillow ------------------------------------------------------------------

// Pillow's view of an animation: a line "frames N", then a line a frame: its delay in ms and,
// for every cell, the colour at its ink (left half) and its background (right half), as RGB.
constexpr const char* PillowScript = R"(
import sys
from PIL import Image
image = Image.open(sys.argv[1])
scale = int(sys.argv[2])
print("frames", image.n_frames)
for index in range(image.n_frames):
    image.seek(index)
    rgb = image.convert("RGB")
    cells = []
    for row in range(25):
        for col in range(80):
            y = (row * 16 + 8) * scale
            for x in (col * 8 + 1, col * 8 + 6):
                cells.append("%02x%02x%02x" % rgb.getpixel((x * scale, y)))
    print(image.info.get("duration"), "".join(cells))
)";

exporter::CellGlyphs HalfFont() {
  exporter::PsfFont font;
  font.width = 8;
  font.height = 16;
  font.glyphCount = 256;
  font.rowBytes = 1;
  font.bitmaps.assign(256 * 16, 0xF0);
  return exporter::CellGlyphs({font}, false);
}

std::string Hex(int vga) {
  host::Rgb rgb = host::VgaColour(vga);
  char text[7];
  snprintf(text, sizeof text, "%02x%02x%02x", rgb.r, rgb.g, rgb.b);
  return text;
}

// What each image should show: cell by cell its ink and background colour in `phase`.
std::string Expected(const Frame& frame, bool on) {
  std::string out;
  for (int cell = 0; cell < 2000; ++cell) {
    const std::uint8_t attribute = frame[2 * cell + 1];
    const int background = (attribute >> 4) & 7;
    const bool hidden = !on && (attribute & 0x80);
    out += Hex(hidden ? background : attribute & 0x0F) + Hex(background);
  }
  return out;
}

struct Decoded {
  int frames = 0;
  std::vector<double> delays;
  std::vector<std::string> cells;
};

std::optional<Decoded> Decode(const std::string& dir, const std::string& file, int scale) {
  e2e::Outcome out = RunTool(Python, dir, {"-c", PillowScript, file, std::to_string(scale)});
  if (out.exitCode != 0) {
    ADD_FAILURE() << out.console;
    return std::nullopt;
  }
  std::istringstream lines(out.report);
  Decoded decoded;
  std::string word;
  lines >> word >> decoded.frames;
  double delay;
  std::string cells;
  while (lines >> delay >> cells) {
    decoded.delays.push_back(delay);
    decoded.cells.push_back(cells);
  }
  return decoded;
}

bool HasPillow() {
  if (access(Python, X_OK) != 0) return false;
  TempDirectory work;
  return RunTool(Python, work.Path(), {"-c", "import PIL"}).exitCode == 0;
}

TEST(WriterPeers, PillowDecodesTheAnimations) {
  if (!HasPillow()) GTEST_SKIP() << "Python's Pillow is not installed (python3-pil)";
  TempDirectory work;
  exporter::CellGlyphs glyphs = HalfFont();
  // Two frames of every attribute, 500 ms each: phases of 1600/7 ms on one clock,
  // on-off-on in each frame.
  Frame first, second;
  for (int cell = 0; cell < 2000; ++cell) {
    first[2 * cell] = second[2 * cell] = 'A';
    first[2 * cell + 1] = static_cast<std::uint8_t>(cell % 256);
    second[2 * cell + 1] = static_cast<std::uint8_t>((cell * 7 + 3) % 256);
  }
  const std::vector<std::string> want = {Expected(first, true),   Expected(first, false),
                                         Expected(first, true),   Expected(second, true),
                                         Expected(second, false), Expected(second, true)};
  std::string error;

  std::string gif;
  exporter::GifWriter gifWriter(glyphs, {false, 500, {}, 1});
  for (const Frame* frame : {&first, &second})
    ASSERT_TRUE(gifWriter.AddFrame(*frame, gif, error)) << error;
  ASSERT_TRUE(gifWriter.Finish(gif, error)) << error;
  ASSERT_TRUE(WriteFile(work.Path() + "/pic.gif", gif));
  std::optional<Decoded> decoded = Decode(work.Path(), "pic.gif", 1);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->frames, 6);
  // Each image ends on the nearest 10 ms of 1600/7, 3200/7, 500, 4800/7, 6400/7 and 1000 ms.
  EXPECT_EQ(decoded->delays, (std::vector<double>{230, 230, 40, 190, 220, 90}));
  ASSERT_EQ(decoded->cells.size(), want.size());
  for (std::size_t k = 0; k < want.size(); ++k)
    EXPECT_TRUE(decoded->cells[k] == want[k]) << "GIF image " << k;

  // The APNG at scale 2, streamed into pieces and patched as a file would be.
  std::string apng;
  exporter::ApngWriter apngWriter(glyphs, {false, 500, {2, false}, 1});
  for (const Frame* frame : {&first, &second})
    ASSERT_TRUE(apngWriter.AddFrame(*frame, apng, error)) << error;
  std::optional<exporter::FilePatch> patch = apngWriter.Finish(apng, error);
  ASSERT_TRUE(patch) << error;
  apng.replace(patch->offset, patch->bytes.size(), patch->bytes);
  ASSERT_TRUE(WriteFile(work.Path() + "/pic.png", apng));
  decoded = Decode(work.Path(), "pic.png", 2);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->frames, 6);
  const std::vector<double> exact = {1600 / 7.0, 1600 / 7.0, 300 / 7.0,
                                     1300 / 7.0, 1600 / 7.0, 600 / 7.0};
  ASSERT_EQ(decoded->delays.size(), exact.size());
  for (std::size_t k = 0; k < exact.size(); ++k) EXPECT_NEAR(decoded->delays[k], exact[k], 1e-6);
  ASSERT_EQ(decoded->cells.size(), want.size());
  for (std::size_t k = 0; k < want.size(); ++k)
    EXPECT_TRUE(decoded->cells[k] == want[k]) << "APNG image " << k;
}

// ---- Through the command line ----------------------------------------------------------------

std::string Joined(const std::vector<Frame>& frames) {
  std::string bytes;
  for (const Frame& frame : frames) bytes.append(frame.begin(), frame.end());
  return bytes;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The program's BIN is the frames as they are, and ansilove draws its .ans (SAUCE from the
// options) as it draws that BIN at 80 columns.
TEST(WriterPeers, ProgramsAnsAndBinDrawTheSameInAnsilove) {
  if (access(Ansilove, X_OK) != 0) GTEST_SKIP() << "ansilove is not installed";
  TempDirectory work;
  const std::vector<Frame> frames = PeerFrames();
  ASSERT_TRUE(WriteFile(work.Path() + "/pic.vga", Joined(frames)));
  e2e::Outcome got = RunTool(LUMAPIX_EXPORT_BIN, work.Path(), {"-f", "BIN", "-o", "-", "pic.vga"});
  ASSERT_EQ(got.exitCode, 0) << got.console;
  EXPECT_TRUE(got.report == Joined(frames)) << "BIN holds every frame as it is, nothing more";
  ASSERT_TRUE(WriteFile(work.Path() + "/pic.bin", got.report));
  got = RunTool(
      LUMAPIX_EXPORT_BIN, work.Path(),
      {"--ice", "--title=Peer check", "--author=Ann", "--group=Grp", "-o", "pic.ANS", "pic.vga"});
  ASSERT_EQ(got.exitCode, 0) << got.console;
  const std::string ans = ReadAll(work.Path() + "/pic.ANS");
  ASSERT_GT(ans.size(), 128u);
  const std::string sauce = ans.substr(ans.size() - 128);
  EXPECT_EQ(sauce.substr(0, 7), "SAUCE00");
  EXPECT_EQ(sauce.substr(7, 35), "Peer check" + std::string(25, ' '));
  EXPECT_EQ(sauce.substr(42, 20), "Ann" + std::string(17, ' '));
  EXPECT_EQ(sauce.substr(62, 20), "Grp" + std::string(17, ' '));
  EXPECT_EQ(sauce.substr(82, 8).find_first_not_of("0123456789"), std::string::npos);
  auto number = [&](std::size_t at) {
    return static_cast<unsigned char>(sauce[at]) | static_cast<unsigned char>(sauce[at + 1]) << 8;
  };
  EXPECT_EQ(number(96), 80);
  EXPECT_EQ(number(98), 75) << "the rows of three frames";
  EXPECT_EQ(sauce[105] & 1, 1) << "the iCE flag";
  ASSERT_EQ(RunTool(Ansilove, work.Path(), {"-S", "-q", "-o", "ans.png", "pic.ANS"}).exitCode, 0);
  ASSERT_EQ(RunTool(Ansilove, work.Path(),
                    {"-q", "-c", "80", "-d", "-b", "8", "-i", "-o", "bin.png", "pic.bin"})
                .exitCode,
            0);
  std::optional<Rgba> fromAnsi = ReadPng(work.Path() + "/ans.png");
  std::optional<Rgba> fromBin = ReadPng(work.Path() + "/bin.png");
  ASSERT_TRUE(fromAnsi && fromBin);
  EXPECT_EQ(fromAnsi->width, fromBin->width);
  ASSERT_EQ(fromAnsi->height, fromBin->height);
  EXPECT_TRUE(fromAnsi->rgb == fromBin->rgb);
}

// A PSF 1 font of 256 glyphs 8 x 16 whose every row is the left half: HalfFont as a file.
std::string HalfFontFile() {
  std::string font = {0x36, 0x04, 0x00, 0x10};
  font.append(256 * 16, static_cast<char>(0xF0));
  return font;
}

// The GIF and the APNG that the program makes of two frames at --delay=500, the APNG at
// --scale=2: Pillow finds every image, its time and every cell's colours.
TEST(WriterPeers, PillowDecodesTheProgramsAnimations) {
  if (!HasPillow()) GTEST_SKIP() << "Python's Pillow is not installed (python3-pil)";
  TempDirectory work;
  Frame first, second;
  for (int cell = 0; cell < 2000; ++cell) {
    first[2 * cell] = second[2 * cell] = 'A';
    first[2 * cell + 1] = static_cast<std::uint8_t>(cell % 256);
    second[2 * cell + 1] = static_cast<std::uint8_t>((cell * 5 + 1) % 256);
  }
  ASSERT_TRUE(WriteFile(work.Path() + "/pic.vga", Joined({first, second})));
  ASSERT_TRUE(WriteFile(work.Path() + "/half.psf", HalfFontFile()));
  const std::vector<std::string> want = {Expected(first, true),   Expected(first, false),
                                         Expected(first, true),   Expected(second, true),
                                         Expected(second, false), Expected(second, true)};
  e2e::Outcome got = RunTool(LUMAPIX_EXPORT_BIN, work.Path(),
                             {"--font=half.psf", "--delay=500", "-o", "pic.GIF", "pic.vga"});
  ASSERT_EQ(got.exitCode, 0) << got.console;
  std::optional<Decoded> decoded = Decode(work.Path(), "pic.GIF", 1);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->frames, 6);
  EXPECT_EQ(decoded->delays, (std::vector<double>{230, 230, 40, 190, 220, 90}));
  ASSERT_EQ(decoded->cells.size(), want.size());
  for (std::size_t k = 0; k < want.size(); ++k)
    EXPECT_TRUE(decoded->cells[k] == want[k]) << "GIF image " << k;

  got = RunTool(
      LUMAPIX_EXPORT_BIN, work.Path(),
      {"--font=half.psf", "--delay=500", "--animate", "--scale=2", "-o", "pic.png", "pic.vga"});
  ASSERT_EQ(got.exitCode, 0) << got.console;
  decoded = Decode(work.Path(), "pic.png", 2);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->frames, 6) << "the frame count set at the end";
  const std::vector<double> exact = {1600 / 7.0, 1600 / 7.0, 300 / 7.0,
                                     1300 / 7.0, 1600 / 7.0, 600 / 7.0};
  ASSERT_EQ(decoded->delays.size(), exact.size());
  for (std::size_t k = 0; k < exact.size(); ++k) EXPECT_NEAR(decoded->delays[k], exact[k], 1e-6);
  ASSERT_EQ(decoded->cells.size(), want.size());
  for (std::size_t k = 0; k < want.size(); ++k)
    EXPECT_TRUE(decoded->cells[k] == want[k]) << "APNG image " << k;
}

}  // namespace
