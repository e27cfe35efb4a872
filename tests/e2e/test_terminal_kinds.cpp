// The viewer on terminals of every kind that TERM names: the bytes it sends hold the modes and
// colours the terminal has and none it lacks, text alone where the terminal cannot address its
// cursor; and a burst of typed-ahead keys costs one update, not one per key.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/frames.h"
#include "tests/e2e/program_run.h"
#include "tests/e2e/tmux_session.h"
#include "tests/temp_directory.h"

namespace e2e {
namespace {

// The frames of these cases: printable ASCII, so that a text-only terminal shows them as typed.
Bytes AsciiFrame(int seed) {
  return MakeFrame(seed, FrameCharacters::Ascii);
}

// Row `row` of `frame` as a text-only terminal prints it: its characters, trailing blanks dropped.
std::string RowText(const Bytes& frame, int row) {
  std::string text;
  for (int column = 0; column < FrameColumns; ++column)
    text += static_cast<char>(frame[static_cast<std::size_t>(2 * (row * FrameColumns + column))]);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The numbers of every SGR sequence (ESC [ ... m) in `bytes`, in order.
std::vector<int> SgrNumbers(const std::string& bytes) {
  std::vector<int> numbers;
  for (std::size_t at = bytes.find("\x1b["); at != std::string::npos;
       at = bytes.find("\x1b[", at + 1)) {
    const std::size_t end = bytes.find_first_not_of("0123456789;", at + 2);
    if (end == std::string::npos || bytes[end] != 'm') continue;
    std::string number;
    for (std::size_t i = at + 2; i <= end; ++i) {
      if (bytes[i] != ';' && bytes[i] != 'm') {
        number += bytes[i];
        continue;
      }
      numbers.push_back(number.empty() ? 0 : std::stoi(number));
      number.clear();
    }
  }
  return numbers;
}

enum class Colours { TrueColour, Palette256, Ansi16, Ansi8, None };

const char* Name(Colours colours) {
  constexpr const char* Names[] = {"24-bit", "256", "16", "8", "none"};
  return Names[static_cast<int>(colours)];
}

// The richest colour form among the SGR numbers: 38/48;2 (24-bit), 38/48;5 (256 colours),
// 90-97 or 100-107 (16), 30-37 or 40-47 (8), else none.
Colours ColoursSent(const std::vector<int>& numbers) {
  bool rgb = false, palette = false, bright = false, base = false;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const int n = numbers[i];
    if ((n == 38 || n == 48) && i + 1 < numbers.size()) {
      rgb = rgb || numbers[i + 1] == 2;
      palette = palette || numbers[i + 1] == 5;
      i += numbers[i + 1] == 2 ? 4 : 2;
      continue;
    }
    bright = bright || (n >= 90 && n <= 97) || (n >= 100 && n <= 107);
    base = base || (n >= 30 && n <= 37) || (n >= 40 && n <= 47);
  }
  if (rgb) return Colours::TrueColour;
  if (palette) return Colours::Palette256;
  if (bright) return Colours::Ansi16;
  return base ? Colours::Ansi8 : Colours::None;
}

bool Has(const std::string& bytes, const std::string& part) {
  return bytes.find(part) != std::string::npos;
}

std::size_t Count(const std::string& bytes, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = bytes.find(part); at != std::string::npos; at = bytes.find(part, at + 1))
    ++count;
  return count;
}

// A picture of frames 0 and 1 in a fresh directory, and the viewer run on it in a pseudo-terminal
// with the environment of the case; "+" and then Esc are typed, each once the terminal is quiet.
class TerminalKindTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(work_.Path().empty());
    Bytes picture = AsciiFrame(0);
    const Bytes second = AsciiFrame(1);
    picture.insert(picture.end(), second.begin(), second.end());
    WriteFile(work_.Path() + "/pic.txt", picture);
  }

  // Runs the viewer; `sent` holds the bytes sent up to the "+", `run` all of them.
  Outcome View(const std::optional<std::string>& term,
               const std::optional<std::string>& xtermVersion, std::string* sent = nullptr,
               tcflag_t* modesAfter = nullptr) {
    ProgramRun program(LUMAPIX_BIN);
    program.SetEnvironment("TERM", term);
    program.SetEnvironment("XTERM_VERSION", xtermVersion);
    program.StartInTerminal(work_.Path(), {"pic"});
    std::string firstFrame;
    Settle(program, &firstFrame);
    program.Type("+");
    Settle(program);
    program.Type("\x1b");
    Outcome run = program.Finish(10000);
    if (sent != nullptr) *sent = firstFrame;
    if (modesAfter != nullptr) *modesAfter = program.TerminalLocalModes();
    return run;
  }

  // Reads until the terminal has been quiet for a while; `sofar` gets what came up to then.
  static void Settle(ProgramRun& program, std::string* sofar = nullptr) {
    std::string seen;
    program.WaitForConsole(
        [&](const std::string& console) {
          seen = console;
          return false;
        },
        700);
    if (sofar != nullptr) *sofar = seen;
  }

  TempDirectory work_;
};

struct KindCase {
  const char* name;
  std::optional<std::string> term;  // nullopt: TERM unset
  std::optional<std::string> xtermVersion;
  bool textOnly;  // no cursor addressing: the rest of the case does not apply
  Colours colours;
  bool alternateScreen;  // ?1049h / ?1049l
  bool autowrapControl;  // ?7l / ?7h
  bool hidesCursor;      // ?25l, undone by ?25h
};

void PrintTo(const KindCase& c, std::ostream* os) {
  *os << c.name;
}

class TerminalKindTableTest : public TerminalKindTest,
                              public testing::WithParamInterface<KindCase> {};

TEST_P(TerminalKindTableTest, SendsWhatTheTerminalHasAndNothingElse) {
  const KindCase& c = GetParam();
  const Outcome run = View(c.term, c.xtermVersion);
  EXPECT_EQ(run.exitCode, 0);
  const std::string& bytes = run.console;
  if (c.textOnly) {
    EXPECT_FALSE(Has(bytes, "\x1b")) << testing::PrintToString(bytes.substr(0, 400));
    EXPECT_TRUE(Has(bytes, RowText(AsciiFrame(0), 12)));
    EXPECT_TRUE(Has(bytes, RowText(AsciiFrame(1), 12)));
    return;
  }
  EXPECT_EQ(Name(ColoursSent(SgrNumbers(bytes))), std::string(Name(c.colours)));
  EXPECT_EQ(Has(bytes, "\x1b[?1049h"), c.alternateScreen);
  EXPECT_EQ(Count(bytes, "\x1b[?1049l"), Count(bytes, "\x1b[?1049h"));
  EXPECT_EQ(Has(bytes, "\x1b[?7l"), c.autowrapControl);
  EXPECT_EQ(Count(bytes, "\x1b[?7h"), Count(bytes, "\x1b[?7l"));
  EXPECT_EQ(Has(bytes, "\x1b[?25l"), c.hidesCursor);
  // The cursor is shown again at the end wherever it was hidden, and only there.
  EXPECT_EQ(Has(bytes, "\x1b[?25h"), c.hidesCursor);
  if (c.hidesCursor) {
    EXPECT_GT(bytes.rfind("\x1b[?25h"), bytes.rfind("\x1b[?25l"));
  }
}

std::string KindName(const testing::TestParamInfo<KindCase>& info) {
  return info.param.name;
}

// The entries of the machine's terminfo database (ncurses-base); an unknown name gets the common
// emulator set.
INSTANTIATE_TEST_SUITE_P(
    Terms, TerminalKindTableTest,
    testing::Values(
        KindCase{
            "Xterm256color", "xterm-256color", {}, false, Colours::Palette256, true, true, true},
        KindCase{"Xterm", "xterm", {}, false, Colours::Ansi16, true, true, true},
        KindCase{"XtermWithVersion", "xterm", "XTerm(390)", false, Colours::TrueColour, true, true,
                 true},
        KindCase{"OldXtermWithVersion", "xterm", "XTerm(330)", false, Colours::Palette256, true,
                 true, true},
        KindCase{"Vt100InsideXterm", "vt100", "XTerm(390)", false, Colours::None, false, true,
                 false},
        KindCase{"Screen", "screen", {}, false, Colours::Ansi16, true, false, true},
        KindCase{
            "Tmux256color", "tmux-256color", {}, false, Colours::Palette256, true, false, true},
        KindCase{"Linux", "linux", {}, false, Colours::Ansi8, false, true, true},
        KindCase{"Vt100", "vt100", {}, false, Colours::None, false, true, false},
        KindCase{"Unknown", "no-such-terminal-here", {}, false, Colours::Ansi16, true, true, true},
        KindCase{"Dumb", "dumb", {}, true, Colours::None, false, false, false},
        KindCase{"Unset", std::nullopt, {}, true, Colours::None, false, false, false},
        KindCase{"Empty", "", {}, true, Colours::None, false, false, false}),
    KindName);

struct CrashCase {
  const char* name;
  const char* term;
  const char* restore;  // what the crash sends after the frame, exactly
};

void PrintTo(const CrashCase& c, std::ostream* os) {
  *os << c.name;
}

class TerminalKindCrashTest : public TerminalKindTest,
                              public testing::WithParamInterface<CrashCase> {};

// A crash while a frame is shown undoes exactly the modes that were entered, and no others.
TEST_P(TerminalKindCrashTest, CrashRestoresWhatWasSent) {
  const CrashCase& c = GetParam();
  ProgramRun program(LUMAPIX_BIN);
  program.SetEnvironment("TERM", c.term);
  program.StartInTerminal(work_.Path(), {"pic"});
  std::string shown;
  Settle(program, &shown);
  program.Signal(SIGSEGV);
  const Outcome run = program.Finish(10000);
  EXPECT_EQ(run.exitCode, -1);  // ended by the signal itself, after the restore
  ASSERT_TRUE(run.console.starts_with(shown));
  EXPECT_EQ(run.console.substr(shown.size()), c.restore);
}

INSTANTIATE_TEST_SUITE_P(
    Terms, TerminalKindCrashTest,
    testing::Values(CrashCase{"Xterm256color", "xterm-256color",
                              "\x1b[?2026l\x1b[0m\x1b[?25h\x1b[?7h\x1b[?1049l"},
                    CrashCase{"Screen", "screen", "\x1b[?2026l\x1b[0m\x1b[?25h\x1b[?1049l"},
                    CrashCase{"Dumb", "dumb", ""}),
    [](const testing::TestParamInfo<CrashCase>& info) { return info.param.name; });

// On a text-only terminal each frame is printed as its rows, "+" prints the next one below it,
// Esc's clearing prints nothing, and the terminal's modes are given back.
TEST_F(TerminalKindTest, DumbTerminalGetsTheFramesAsText) {
  std::string beforePlus;
  tcflag_t modes = 0;
  const Outcome run = View("dumb", std::nullopt, &beforePlus, &modes);
  EXPECT_EQ(run.exitCode, 0);
  const std::string& bytes = run.console;
  EXPECT_EQ(bytes.find('\x1b'), std::string::npos);
  std::string frame0, frame1;
  for (int row = 0; row < FrameRows; ++row) {
    frame0 += RowText(AsciiFrame(0), row) + "\r\n";  // each line end as sent, no CR added
    frame1 += RowText(AsciiFrame(1), row) + "\r\n";
  }
  const std::size_t first = beforePlus.find(frame0);
  ASSERT_NE(first, std::string::npos) << testing::PrintToString(beforePlus);
  EXPECT_EQ(beforePlus.find(RowText(AsciiFrame(1), 0)), std::string::npos);
  // After the second frame nothing but the end: the clearing printed no blank screen.
  EXPECT_TRUE(bytes.ends_with(frame1)) << testing::PrintToString(bytes.substr(first));
  EXPECT_EQ(Count(bytes, frame0), 1u);
  // The move below the screen that comes before the first frame prints nothing: the banner
  // is on the terminal once, as a line of its own.
  EXPECT_EQ(Count(bytes, "Tintoscope v.1.0."), 1u);
  EXPECT_NE(modes & ICANON, 0u);
  EXPECT_NE(modes & ECHO, 0u);
}

// On a text-only terminal too, keys typed ahead print the frame the last of them leads to, once.
TEST_F(TerminalKindTest, DumbTerminalPrintsOneFramePerBurstOfKeys) {
  Bytes picture;
  for (int frame = 0; frame < 200; ++frame) {
    const Bytes cells = AsciiFrame(frame % 7);
    picture.insert(picture.end(), cells.begin(), cells.end());
  }
  WriteFile(work_.Path() + "/pic.txt", picture);
  ProgramRun program(LUMAPIX_BIN);
  program.SetEnvironment("TERM", "dumb");
  program.StartInTerminal(work_.Path(), {"pic"});
  Settle(program);
  program.Type(std::string(100, '+'));
  Settle(program);
  program.Type("\x1b");
  const Outcome run = program.Finish(10000);
  EXPECT_EQ(run.exitCode, 0);
  std::size_t printed = 0;
  for (int seed = 0; seed < 7; ++seed) printed += Count(run.console, RowText(AsciiFrame(seed), 0));
  EXPECT_LE(printed, 4u);  // frame 0, then one or a few updates for the burst
  EXPECT_TRUE(run.console.ends_with(RowText(AsciiFrame(100 % 7), FrameRows - 1) + "\r\n"))
      << testing::PrintToString(run.console.substr(run.console.size() - 300));
}

// 100 "+" typed at once over a picture of 5000 frames: the viewer still steps through every
// frame, but shows the model once the keys are read, not once per key. The one-by-one run is
// the same keys typed each after the frame before it is shown.
class KeyBurstTest : public testing::Test {
 protected:
  static constexpr int Keys = 100;
  static constexpr int Seeds = 7;  // frame n is MakeFrame(n % Seeds): neighbours always differ

  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_FALSE(work_.Path().empty());
    std::vector<Bytes> frames;
    for (int seed = 0; seed < Seeds; ++seed) frames.push_back(MakeFrame(seed));
    Bytes picture;
    for (int frame = 0; frame < 5000; ++frame)
      picture.insert(picture.end(), frames[frame % Seeds].begin(), frames[frame % Seeds].end());
    WriteFile(work_.Path() + "/pic.txt", picture);
  }

  // The bytes the viewer sent for the keys; the pane shows frame Keys at the end.
  std::size_t BytesForKeys(bool atOnce) {
    TmuxSession session;
    const std::string record = work_.Path() + (atOnce ? "/at-once" : "/one-by-one");
    EXPECT_TRUE(
        session.Start("cd " + Quote(work_.Path()) + " && exec " + Quote(LUMAPIX_BIN) + " pic"));
    EXPECT_TRUE(ShowsFrame(session, MakeFrame(0)));
    session.RecordOutput(record);
    if (atOnce) session.SendText(std::string(Keys, '+'));
    for (int key = 1; key <= Keys && !atOnce; ++key) {
      session.SendText("+");
      EXPECT_TRUE(ShowsFrame(session, MakeFrame(key % Seeds))) << "frame " << key;
    }
    EXPECT_TRUE(ShowsFrame(session, MakeFrame(Keys % Seeds)));
    // The record is written by a process of its own: it is complete once it stops growing.
    std::size_t size = 0;
    for (int wait = 0; wait < 30; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      const std::size_t now = ReadFile(record).size();
      if (now == size && now > 0) break;
      size = now;
    }
    session.SendKey("Escape");
    return size;
  }

  TempDirectory work_;
};

TEST_F(KeyBurstTest, KeysTypedAheadCostOneUpdate) {
  const std::size_t oneByOne = BytesForKeys(false);
  const std::size_t atOnce = BytesForKeys(true);
  std::cout << "100 '+' over 5000 frames: " << oneByOne << " bytes one by one, " << atOnce
            << " bytes at once\n";
  EXPECT_LT(atOnce * 10, oneByOne);
}

}  // namespace
}  // namespace e2e
