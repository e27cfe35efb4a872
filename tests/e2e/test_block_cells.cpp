// Blocks, shades and blanks in tmux, cell by cell: a blinking full block shows its background (in
// its off phase), one that does not blink is drawn on its foreground so that no seam shows
// another colour, a frame that changes only a background that shows is drawn, and
// a space and a no-break space stay two glyphs. The expected cells come from the tests' own VGA
// table (tests/e2e/frames.cpp), never from the program's renderer.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/e2e/frames.h"
#include "tests/e2e/tmux_session.h"
#include "tests/temp_directory.h"

namespace e2e {
namespace {

constexpr int Frames = 6;
// The keys typed after the first frame, and the frame each one leads to.
constexpr char Keys[] = "+++++--+--";

// Full blocks, half blocks, shades, blanks of three kinds and a letter: the glyphs whose
// background or foreground the eye may not see in one phase or another.
constexpr std::uint8_t BlockCharacters[] = {0xDB, 0xDB, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xB0,
                                            0xB1, 0xB2, 0x20, 0x20, 0x00, 0xFF, 0xFF, 'A'};

std::uint8_t RandomCharacter(std::mt19937& random) {
  return BlockCharacters[random() % std::size(BlockCharacters)];
}

// The first frame in runs of one attribute (about half of them blinking); each later one changes
// a third of the cells' backgrounds only, and a few glyphs, foregrounds and blink bits.
std::vector<Bytes> MakeBlockFrames(unsigned seed) {
  std::mt19937 random(seed);
  std::vector<Bytes> frames(1, Bytes(FrameSize));
  std::uint8_t attribute = 0x9E;
  for (int cell = 0; cell < FrameRows * FrameColumns; ++cell) {
    if (random() % 6 == 0) attribute = static_cast<std::uint8_t>(random());
    frames[0][2 * cell] = RandomCharacter(random);
    frames[0][2 * cell + 1] = attribute;
  }
  for (int frame = 1; frame < Frames; ++frame) {
    Bytes next = frames.back();
    for (int cell = 0; cell < FrameRows * FrameColumns; ++cell) {
      const unsigned roll = random() % 12;
      std::uint8_t& ch = next[2 * cell];
      std::uint8_t& attr = next[2 * cell + 1];
      if (roll < 4) attr = static_cast<std::uint8_t>((attr & 0x8F) | ((random() % 8) << 4));
      if (roll == 4) ch = RandomCharacter(random);
      if (roll == 5) attr = static_cast<std::uint8_t>((attr & 0x70) | (random() & 0x8F));
      // A space and a no-break space swapped, colours kept.
      if (roll == 6 && (ch == 0x20 || ch == 0xFF)) ch = ch == 0x20 ? 0xFF : 0x20;
    }
    frames.push_back(next);
  }
  return frames;
}

struct DepthCase {
  const char* name;
  const char* environment;  // in front of the viewer's command
  ColourDepth depth;
};

void PrintTo(const DepthCase& c, std::ostream* os) {
  *os << c.name;
}

class BlockCellTest : public testing::TestWithParam<DepthCase> {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_FALSE(work_.Path().empty());
  }
  TempDirectory work_;
};

// Every frame, stepped to with "+" and "-", is shown cell for cell; the wrong cells of all the
// frames are counted before the case fails, so that a failure tells how much is wrong.
TEST_P(BlockCellTest, EveryCellShowsItsGlyphAndColours) {
  const DepthCase& c = GetParam();
  const std::vector<Bytes> frames = MakeBlockFrames(15);
  Bytes picture;
  for (const Bytes& frame : frames) picture.insert(picture.end(), frame.begin(), frame.end());
  WriteFile(work_.Path() + "/pic.txt", picture);
  TmuxSession session;
  ASSERT_TRUE(session.Start("cd " + Quote(work_.Path()) + " && exec env " + c.environment + " " +
                            Quote(LUMAPIX_BIN) + " pic"));
  int shown = 0;
  std::size_t wrongCells = 0;
  std::vector<std::string> failures;
  for (std::size_t step = 0; step <= std::size(Keys) - 1; ++step) {
    if (step > 0) {
      session.SendText(std::string(1, Keys[step - 1]));
      shown += Keys[step - 1] == '+' ? 1 : -1;
    }
    testing::AssertionResult same = ShowsFrame(session, frames[shown], c.depth);
    if (same) continue;
    wrongCells += FrameDifferences(session.Capture(), frames[shown], c.depth).size();
    failures.push_back("frame " + std::to_string(shown) + " after " + std::to_string(step) +
                       " keys: " + same.message());
  }
  session.SendKey("Escape");
  EXPECT_EQ(wrongCells, 0u) << failures.size() << " of " << std::size(Keys)
                            << " frames wrong; the first: "
                            << (failures.empty() ? "" : failures.front());
}

INSTANTIATE_TEST_SUITE_P(
    Depths, BlockCellTest,
    testing::Values(
        DepthCase{"TrueColour", "COLORTERM=truecolor TERM=tmux-256color", ColourDepth::TrueColour},
        DepthCase{"Palette256", "-u COLORTERM TERM=tmux-256color", ColourDepth::Palette256},
        DepthCase{"Ansi16", "-u COLORTERM TERM=screen", ColourDepth::Ansi16},
        // Without colour (and without an alternate screen: the frames on the normal one).
        DepthCase{"Monochrome", "-u COLORTERM TERM=vt100", ColourDepth::Monochrome}),
    [](const testing::TestParamInfo<DepthCase>& info) { return info.param.name; });

}  // namespace
}  // namespace e2e
