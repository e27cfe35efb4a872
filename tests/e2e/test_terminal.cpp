// The programs and the terminal they run in (tmux, with an interactive job-control shell in the
// pane): job control, signals, resizing, redirection, the locale and the colour depth. Each
// case types its commands at the shell's prompt, as a user would, and reads the pane back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/frames.h"
#include "tests/e2e/tmux_session.h"

namespace e2e {
namespace {

constexpr char LumapixBanner[] = "Tintoscope v.1.0.";
constexpr char GriscopyBanner[] = "Greyoscope v.1.0.";
constexpr char Prompt[] = "$";  // the shell's "$ " with its trailing blank dropped

// What the shell leaves behind: its terminal settings before and after a command, the command's
// exit status.
constexpr char SttyBefore[] = ".stty-before";
constexpr char SttyAfter[] = ".stty-after";
constexpr char ExitStatus[] = ".exit-status";

// The frames of these cases: printable ASCII, so that every locale shows them alike.
Bytes AsciiFrame(int seed) {
  return MakeFrame(seed, FrameCharacters::Ascii);
}

// The cells of the frame area that hold anything but printable ASCII.
std::vector<std::string> NonAsciiCells(const Screen& screen) {
  std::vector<std::string> cells;
  for (int row = 0; row < FrameRows; ++row) {
    for (int col = 0; col < FrameColumns; ++col) {
      const char32_t ch = screen.At(row, col).ch;
      if (ch >= 0x20 && ch <= 0x7E) continue;
      char point[16];
      std::snprintf(point, sizeof point, ": U+%04X", static_cast<unsigned>(ch));
      cells.push_back("row " + std::to_string(row) + " col " + std::to_string(col) + point);
    }
  }
  return cells;
}

struct Process {
  pid_t pid = 0;
  char state = '?';  // as /proc shows it: R, S, T (stopped), ...
};

// The process named `name` whose parent is `parent`, if there is one.
std::optional<Process> ChildProcess(const std::string& parent, const std::string& name) {
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end;
       it.increment(error)) {
    // "pid (comm) state ppid ..."; comm may hold blanks and parentheses, so read from the last ')'.
    const std::string stat = ReadFile(it->path().string() + "/stat");
    const std::size_t open = stat.find('(');
    const std::size_t close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    if (stat.substr(open + 1, close - open - 1) != name) continue;
    std::istringstream rest(stat.substr(close + 1));
    Process process;
    std::string ppid;
    rest >> process.state >> ppid;
    if (ppid != parent) continue;
    process.pid = static_cast<pid_t>(std::stoi(stat));
    return process;
  }
  return std::nullopt;
}

// One case: a work directory holding the sample pictures and pic.txt (frames 0 and 1 of
// AsciiFrame), and a tmux server whose pane runs an interactive /bin/sh with job control, the
// programs on its PATH and "$ " as its prompt.
class TerminalTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_FALSE(work_.Path().empty());
    ASSERT_EQ(RunTool({MAKE_SAMPLES_BIN, work_.Path()}), 0);
    Bytes picture = AsciiFrame(0);
    const Bytes second = AsciiFrame(1);
    picture.insert(picture.end(), second.begin(), second.end());
    WriteFile(Path("pic.txt"), picture);
    const std::string path = std::filesystem::path(LUMAPIX_BIN).parent_path().string() + ":" +
                             std::filesystem::path(GRISCOPY_BIN).parent_path().string() +
                             ":/usr/bin:/bin";
    ASSERT_TRUE(session_.Start("cd " + Quote(work_.Path()) + " && PATH=" + Quote(path) +
                               " exec env -u ENV PS1='$ ' /bin/sh -i"));
    ASSERT_TRUE(AtPrompt()) << testing::PrintToString(session_.Capture().Lines());
  }

  std::string Path(const std::string& name) const { return work_.Path() + "/" + name; }

  // Types a command line at the shell.
  void Type(const std::string& line) {
    session_.SendText(line);
    session_.SendKey("Enter");
  }

  // Types `command` framed by what records the terminal settings and its exit status.
  void Launch(const std::string& command) {
    Type(std::string("stty -g >") + SttyBefore + "; " + command + "; s=$?; stty -g >" + SttyAfter +
         "; echo $s >" + ExitStatus);
  }

  // Waits until the shell has written the whole of file `name` (its last line ended).
  std::string WaitForFile(const std::string& name) { return e2e::WaitForFile(Path(name)); }

  // Waits until the normal screen's last line is the shell's prompt.
  bool AtPrompt() {
    return WaitUntil([&] {
      const std::vector<std::string> lines = session_.Capture().Lines();
      return !session_.AlternateScreenOn() && !lines.empty() && lines.back() == Prompt;
    });
  }

  std::optional<Process> Viewer() const {
    return ChildProcess(session_.Query("#{pane_pid}"), "lumapix");
  }

  // Waits until the viewer started from the shell is stopped (by job control).
  testing::AssertionResult ViewerStopped() {
    std::optional<Process> viewer;
    if (WaitUntil([&] {
          viewer = Viewer();
          return viewer && viewer->state == 'T';
        })) {
      return testing::AssertionSuccess();
    }
    if (!viewer) return testing::AssertionFailure() << "no lumapix process under the shell";
    return testing::AssertionFailure() << "lumapix is in state " << viewer->state;
  }

  // Ends the viewer from the frame it shows: "+" must show frame 1, then Esc ends it with 0.
  void StepAndQuit() {
    session_.SendText("+");
    EXPECT_TRUE(ShowsFrame(session_, AsciiFrame(1)));
    session_.SendKey("Escape");
    EXPECT_EQ(WaitForExit(Path(ExitStatus)), 0);
    ExpectTerminalRestored(session_, Path(SttyBefore), Path(SttyAfter));
  }

  TempDirectory work_;
  TmuxSession session_;
};

// Ctrl-Z gives the shell its screen and modes back before the job stops; fg redraws the frame
// and takes keys again.
TEST_F(TerminalTest, CtrlZGivesTheTerminalBackAndFgRedraws) {
  Type(std::string("stty -g >") + SttyBefore);
  ASSERT_FALSE(WaitForFile(SttyBefore).empty());
  Type("lumapix pic");
  ASSERT_TRUE(ShowsFrame(session_, AsciiFrame(0)));
  session_.SendKey("C-z");
  ASSERT_TRUE(ViewerStopped());
  ASSERT_TRUE(AtPrompt()) << testing::PrintToString(session_.Capture().Lines());
  EXPECT_TRUE(session_.CursorVisible());
  const std::vector<std::string> lines = session_.Capture().Lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with(LumapixBanner);
  })) << testing::PrintToString(lines);
  Type("stty -g >.stty-stopped");
  ExpectTerminalRestored(session_, Path(SttyBefore), Path(".stty-stopped"));
  Type(std::string("fg; s=$?; stty -g >") + SttyAfter + "; echo $s >" + ExitStatus);
  EXPECT_TRUE(ShowsFrame(session_, AsciiFrame(0)));
  EXPECT_TRUE(session_.AlternateScreenOn());
  EXPECT_FALSE(session_.CursorVisible());
  StepAndQuit();
}

// Started with "&", the viewer leaves the shell's modes alone, and its key read stops it
// (SIGTTIN) until fg gives it the terminal; while it is stopped the shell has its normal screen
// and its cursor back.
TEST_F(TerminalTest, BackgroundStartLeavesTheModesAloneUntilFg) {
  Type(std::string("stty -g >") + SttyBefore);
  ASSERT_FALSE(WaitForFile(SttyBefore).empty());
  Type("lumapix pic &");
  ASSERT_TRUE(ViewerStopped());
  EXPECT_TRUE(WaitUntil([&] { return !session_.AlternateScreenOn(); }));
  EXPECT_TRUE(session_.CursorVisible());
  Type("stty -g >.stty-background");
  EXPECT_EQ(WaitForFile(".stty-background"), WaitForFile(SttyBefore));
  Type(std::string("fg; s=$?; stty -g >") + SttyAfter + "; echo $s >" + ExitStatus);
  EXPECT_TRUE(ShowsFrame(session_, AsciiFrame(0)));
  StepAndQuit();
}

// Left in the background by a shell that has gone (its process group orphaned), the viewer's
// key read finds no keyboard and ends as on a break, drawing nothing on the shell's screen: every
// line there is the shell's or the banner.
TEST_F(TerminalTest, OrphanedInTheBackgroundEndsWithoutDrawingOnTheShell) {
  Type(std::string("stty -g >") + SttyBefore);
  ASSERT_FALSE(WaitForFile(SttyBefore).empty());
  Type(std::string("(sh -c 'lumapix pic; echo $? >") + ExitStatus + "' &)");
  EXPECT_EQ(WaitForExit(Path(ExitStatus)), 255);
  EXPECT_FALSE(session_.AlternateScreenOn());
  for (const std::string& line : session_.Capture().Lines()) {
    EXPECT_TRUE(line.empty() || line.starts_with(Prompt) ||
                line.find(LumapixBanner) != std::string::npos)
        << line;
  }
  Type(std::string("stty -g >") + SttyAfter);
  ExpectTerminalRestored(session_, Path(SttyBefore), Path(SttyAfter));
}

struct SignalCase {
  const char* name;
  int signal;
  int exitStatus;  // as the shell reports it
};

void PrintTo(const SignalCase& c, std::ostream* os) {
  *os << c.name;
}

class TerminalSignalTest : public TerminalTest, public testing::WithParamInterface<SignalCase> {};

// A signal from outside while a frame is shown: the terminal is put back before the process
// dies of a crash signal or ends with 255 on the system's break; neither prints a report or an
// echo.
TEST_P(TerminalSignalTest, RestoresTheTerminal) {
  const SignalCase& c = GetParam();
  Launch("ulimit -c 0; lumapix pic");
  ASSERT_TRUE(ShowsFrame(session_, AsciiFrame(0)));
  const std::optional<Process> viewer = Viewer();
  ASSERT_TRUE(viewer);
  ASSERT_EQ(kill(viewer->pid, c.signal), 0);
  EXPECT_EQ(WaitForExit(Path(ExitStatus)), c.exitStatus);
  ExpectTerminalRestored(session_, Path(SttyBefore), Path(SttyAfter));
  const std::string scrollback = session_.ScrollbackText();
  EXPECT_EQ(scrollback.find("Runtime error"), std::string::npos) << scrollback;
  EXPECT_EQ(scrollback.find("^C"), std::string::npos) << scrollback;
}

INSTANTIATE_TEST_SUITE_P(TerminalSignals, TerminalSignalTest,
                         testing::Values(SignalCase{"Segv", SIGSEGV, 128 + SIGSEGV},
                                         SignalCase{"Abrt", SIGABRT, 128 + SIGABRT},
                                         SignalCase{"Term", SIGTERM, 255},
                                         SignalCase{"Hup", SIGHUP, 255}),
                         [](const testing::TestParamInfo<SignalCase>& info) {
                           return info.param.name;
                         });

// A smaller window shows the top-left part of the frame, also of one drawn while it is small;
// growing back shows the whole frame again.
TEST_F(TerminalTest, ResizeShowsThePartThatFitsAndGrowingBackTheWhole) {
  Launch("lumapix pic");
  ASSERT_TRUE(ShowsFrame(session_, AsciiFrame(0)));
  session_.Resize(60, 20);
  EXPECT_TRUE(ShowsFrame(session_, AsciiFrame(0), ColourDepth::TrueColour, 20, 60));
  session_.SendText("+");
  EXPECT_TRUE(ShowsFrame(session_, AsciiFrame(1), ColourDepth::TrueColour, 20, 60));
  session_.Resize(TmuxSession::Columns, TmuxSession::Rows);
  EXPECT_TRUE(ShowsFrame(session_, AsciiFrame(1)));
  session_.SendKey("Escape");
  EXPECT_EQ(WaitForExit(Path(ExitStatus)), 0);
  ExpectTerminalRestored(session_, Path(SttyBefore), Path(SttyAfter));
}

// The console is the controlling terminal, whatever standard input and output are.
TEST_F(TerminalTest, RedirectedStandardStreamsLeaveTheConsoleOnTheTerminal) {
  Launch("lumapix pic >out.txt </dev/null");
  ASSERT_TRUE(ShowsFrame(session_, AsciiFrame(0)));
  StepAndQuit();
  EXPECT_EQ(ReadFile(Path("out.txt")), "");
}

// In the C locale every glyph is printable ASCII, also for the chart of all 256 codes (the
// sample's frame 1).
TEST_F(TerminalTest, CLocaleShowsOnlyPrintableAscii) {
  struct Step {
    const char* key;  // typed before the frame is read
    int row;
    const char* title;
    int lastRow;  // the frame's last row that is not blank
  };
  Launch("LC_ALL=C lumapix sample");
  for (const Step& step :
       {Step{"", 2, "LUMAPIX sample picture", 24}, Step{"+", 1, "The 256 character codes", 23}}) {
    if (*step.key != '\0') session_.SendText(step.key);
    Screen screen;
    // The frame is whole once its title and its last row are there.
    EXPECT_TRUE(WaitUntil([&] {
      screen = session_.Capture();
      return screen.Text(step.row).find(step.title) != std::string::npos &&
             !screen.Text(step.lastRow).empty() && NonAsciiCells(screen).empty();
    })) << step.title
        << ": " << testing::PrintToString(NonAsciiCells(screen)) << "\n"
        << testing::PrintToString(screen.Lines());
  }
  session_.SendKey("Escape");
  EXPECT_EQ(WaitForExit(Path(ExitStatus)), 0);
  ExpectTerminalRestored(session_, Path(SttyBefore), Path(SttyAfter));
}

struct DepthCase {
  const char* name;
  const char* environment;  // in front of the command
  ColourDepth depth;
};

void PrintTo(const DepthCase& c, std::ostream* os) {
  *os << c.name;
}

class TerminalColourTest : public TerminalTest, public testing::WithParamInterface<DepthCase> {};

// Without COLORTERM the colours come from the palette TERM names; every attribute is checked.
TEST_P(TerminalColourTest, DrawsThePaletteColours) {
  const DepthCase& c = GetParam();
  Launch(std::string("env -u COLORTERM ") + c.environment + " lumapix pic");
  EXPECT_TRUE(ShowsFrame(session_, AsciiFrame(0), c.depth));
  session_.SendText("+");
  EXPECT_TRUE(ShowsFrame(session_, AsciiFrame(1), c.depth));
  session_.SendKey("Escape");
  EXPECT_EQ(WaitForExit(Path(ExitStatus)), 0);
  ExpectTerminalRestored(session_, Path(SttyBefore), Path(SttyAfter));
}

INSTANTIATE_TEST_SUITE_P(
    TerminalColours, TerminalColourTest,
    testing::Values(DepthCase{"Xterm256", "TERM=xterm-256color", ColourDepth::Palette256},
                    DepthCase{"Xterm16", "TERM=xterm", ColourDepth::Ansi16}),
    [](const testing::TestParamInfo<DepthCase>& info) { return info.param.name; });

// Frames that follow each other as a listing scrolls: rows 1 to 22 up one line, rows 2 to 24
// down two, then the screen blank from row 5 on. A real terminal (tmux) shows each exactly
// however the viewer moved its rows.
std::vector<Bytes> ScrolledFrames() {
  constexpr std::size_t Row = FrameColumns * 2;
  std::vector<Bytes> frames = {AsciiFrame(3)};
  const Bytes fresh = AsciiFrame(4);
  auto scrolled = [&](const Bytes& from, int top, int bottom, int lines) {
    Bytes to = from;
    for (int row = top; row <= bottom; ++row) {
      int source = row + lines;
      const Bytes& rows = source >= top && source <= bottom ? from : fresh;
      if (source < top || source > bottom) source = row;
      std::copy_n(rows.begin() + source * Row, Row, to.begin() + row * Row);
    }
    return to;
  };
  frames.push_back(scrolled(frames.back(), 1, 22, 1));
  frames.push_back(scrolled(frames.back(), 2, 24, -2));
  Bytes cleared = frames.back();
  for (std::size_t cell = 5 * Row; cell < cleared.size(); cell += 2) {
    cleared[cell] = ' ';
    cleared[cell + 1] = 0x1E;
  }
  frames.push_back(cleared);
  return frames;
}

class TerminalScrollTest : public TerminalTest, public testing::WithParamInterface<DepthCase> {};

TEST_P(TerminalScrollTest, ShowsScrolledFramesExactly) {
  const DepthCase& c = GetParam();
  const std::vector<Bytes> frames = ScrolledFrames();
  Bytes picture;
  for (const Bytes& frame : frames) picture.insert(picture.end(), frame.begin(), frame.end());
  WriteFile(Path("scroll.txt"), picture);
  Launch(std::string("env -u COLORTERM ") + c.environment + " lumapix scroll");
  EXPECT_TRUE(ShowsFrame(session_, frames[0], c.depth));
  for (std::size_t i = 1; i < 3; ++i) {
    session_.SendText("+");
    EXPECT_TRUE(ShowsFrame(session_, frames[i], c.depth)) << "frame " << i;
  }
  // tmux's capture gives no colours for the erased cells that end a row, so below the rows
  // left the erase is checked for its blanks alone.
  session_.SendText("+");
  EXPECT_TRUE(ShowsFrame(session_, frames[3], c.depth, 5));
  const Screen erased = session_.Capture();
  for (int row = 5; row < FrameRows; ++row)
    for (int col = 0; col < FrameColumns; ++col)
      EXPECT_EQ(erased.At(row, col).ch, U' ') << "row " << row << " col " << col;
  // Back to a frame drawn over the erased rows.
  session_.SendText("-");
  EXPECT_TRUE(ShowsFrame(session_, frames[2], c.depth));
  session_.SendKey("Escape");
  EXPECT_EQ(WaitForExit(Path(ExitStatus)), 0);
  ExpectTerminalRestored(session_, Path(SttyBefore), Path(SttyAfter));
}

// xterm's entry has background colour erase and every form; tmux's own has no bce.
INSTANTIATE_TEST_SUITE_P(
    TerminalScrolls, TerminalScrollTest,
    testing::Values(DepthCase{"Xterm256", "TERM=xterm-256color", ColourDepth::Palette256},
                    DepthCase{"Tmux256", "TERM=tmux-256color", ColourDepth::Palette256}),
    [](const testing::TestParamInfo<DepthCase>& info) { return info.param.name; });

// The progress line ends as one line with the prompt below it, nothing of earlier figures left.
TEST_F(TerminalTest, ConverterProgressLineEndsCleanly) {
  Launch("griscopy screen mono");
  ASSERT_EQ(WaitForExit(Path(ExitStatus)), 0);
  ASSERT_TRUE(AtPrompt());
  ExpectTerminalRestored(session_, Path(SttyBefore), Path(SttyAfter));
  std::vector<std::string> lines = session_.Capture().Lines();
  std::size_t banner = 0;
  while (banner < lines.size() && !lines[banner].starts_with(GriscopyBanner)) ++banner;
  ASSERT_LT(banner, lines.size()) << testing::PrintToString(lines);
  lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(banner) + 1);
  EXPECT_EQ(lines, (std::vector<std::string>{"", "100% completed.", Prompt}));
}

}  // namespace
}  // namespace e2e
