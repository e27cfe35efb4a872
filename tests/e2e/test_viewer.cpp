// The viewer in a real terminal emulator (tmux): messages, the file search, frames cell by cell,
// the keys, and the terminal as the viewer leaves it. The expected glyphs and colours come from
// the tables below, never from the program's own renderer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/tmux_session.h"

namespace e2e {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr char Banner[] = "Tintoscope v.1.0.";
constexpr char Usage[] = "Usage:LUMAPIX <filename>";
constexpr char ShellMarker[] = "[shell]";
constexpr int FrameSize = 4000;
constexpr int FrameRows = 25;
constexpr int FrameColumns = 80;

// The 16 VGA colours as RGB, by colour number.
constexpr std::array<std::uint32_t, 16> Vga = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// The characters the test frames use, with the Unicode code point of their CP437 glyph. The
// control codes (BEL, BS, LF, CR, ESC, DEL, C1 CSI) would upset the terminal if sent as bytes.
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

// A frame in which every cell differs from the same cell of every other seed's frame (the
// attributes differ); over its 2000 cells it holds all 256 attributes and every glyph above.
Bytes MakeFrame(int seed) {
  Bytes frame(FrameSize);
  for (int cell = 0; cell < FrameRows * FrameColumns; ++cell) {
    frame[2 * cell] = Glyphs[(cell * 5 + seed * 11) % Glyphs.size()].code;
    frame[2 * cell + 1] = static_cast<std::uint8_t>(cell * 3 + seed * 101);
  }
  return frame;
}

Bytes Concatenate(const std::vector<Bytes>& parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Cell ExpectedCell(std::uint8_t code, std::uint8_t attribute) {
  Cell cell;
  for (const Glyph& glyph : Glyphs) {
    if (glyph.code == code) cell.ch = glyph.point;
  }
  cell.fg = Colour::Rgb(Vga[attribute & 0x0F]);
  cell.bg = Colour::Rgb(Vga[(attribute >> 4) & 0x07]);
  cell.blink = (attribute & 0x80) != 0;
  return cell;
}

std::string DescribeCell(const Cell& cell) {
  char point[16];
  std::snprintf(point, sizeof point, "U+%04X", static_cast<unsigned>(cell.ch));
  return std::string(point) + " fg " + Describe(cell.fg) + " bg " + Describe(cell.bg) +
         (cell.blink ? " blink" : "");
}

// The cells of the screen that differ from the frame, described; empty when it shows the frame.
std::vector<std::string> FrameDifferences(const Screen& screen, const Bytes& frame) {
  std::vector<std::string> differences;
  for (int row = 0; row < FrameRows; ++row) {
    for (int col = 0; col < FrameColumns; ++col) {
      const int offset = 2 * (row * FrameColumns + col);
      const Cell want = ExpectedCell(frame[offset], frame[offset + 1]);
      const Cell& got = screen.At(row, col);
      if (LooksTheSame(want, got)) continue;
      differences.push_back("row " + std::to_string(row) + " col " + std::to_string(col) +
                            ": want " + DescribeCell(want) + ", got " + DescribeCell(got));
    }
  }
  return differences;
}

std::vector<std::string> MessageLines(std::vector<std::string> message) {
  message.insert(message.end(), {"", Usage, ""});
  return message;
}

// The files of a case: a name in the work directory and the seed of the single frame it holds,
// or Directory for a directory of that name.
constexpr int Directory = -1;
struct Entry {
  std::string name;
  int seed;
};

// One run of the viewer in its own work directory and its own tmux server. The work directory
// has two PATH directories, a/ and b/, before the system's own.
class ViewerTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_FALSE(work_.Path().empty());
  }

  std::string Path(const std::string& name) const { return work_.Path() + "/" + name; }

  void Lay(const std::vector<Entry>& entries) {
    for (const Entry& entry : entries) {
      if (entry.seed == Directory)
        std::filesystem::create_directories(Path(entry.name));
      else
        WriteFile(Path(entry.name), MakeFrame(entry.seed));
    }
  }

  // Runs the viewer with `arguments` (shell text, redirections allowed) in the work directory,
  // then records its exit code and the terminal settings before and after it. The shell shares
  // the viewer's process group, so Ctrl-C reaches it too: its trap keeps it going, while the
  // viewer starts with the default action.
  void Run(const std::string& arguments) {
    const std::string path = Path("a") + ":" + Path("b") + ":/usr/bin:/bin";
    const std::string script = "cd " + Quote(work_.Path()) +
                               " && stty -g > .stty-before; trap : INT; PATH=" + Quote(path) + " " +
                               Quote(LUMAPIX_BIN) + " " + arguments +
                               "; code=$?; stty -g > .stty-after; echo '" + ShellMarker +
                               "'; echo $code > .exit-status; exec sleep 600";
    ASSERT_TRUE(session_.Start(script));
  }

  std::optional<int> WaitForExit() {
    std::string status;
    const bool ended = WaitUntil([&] {
      status = ReadFile(Path(".exit-status"));
      return status.ends_with("\n");
    });
    if (!ended) return std::nullopt;
    return std::stoi(status);
  }

  // Waits until the pane shows the frame in its top-left 80x25 cells.
  testing::AssertionResult ShowsFrame(const Bytes& frame) {
    std::vector<std::string> differences;
    if (WaitUntil([&] {
          differences = FrameDifferences(session_.Capture(), frame);
          return differences.empty();
        })) {
      return testing::AssertionSuccess();
    }
    auto failure = testing::AssertionFailure();
    failure << differences.size() << " cells differ from the frame, first:";
    for (std::size_t i = 0; i < differences.size() && i < 8; ++i)
      failure << "\n  " << differences[i];
    return failure;
  }

  // Waits until viewing has begun on a file without a whole frame: the cursor is hidden and the
  // banner is still on the top row.
  testing::AssertionResult ShowsOnlyTheBanner() {
    if (WaitUntil([&] {
          return !session_.CursorVisible() && session_.Capture().Text(0).starts_with(Banner);
        })) {
      return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "top row: \"" << session_.Capture().Text(0) << "\"";
  }

  // The terminal as the shell had it: normal screen, cursor shown, the same termios.
  void ExpectTerminalRestored() {
    EXPECT_FALSE(session_.AlternateScreenOn());
    EXPECT_TRUE(session_.CursorVisible());
    EXPECT_EQ(ReadFile(Path(".stty-before")), ReadFile(Path(".stty-after")));
  }

  void Press(const std::vector<std::string>& keys) {
    for (const std::string& key : keys) session_.SendKey(key);
  }

  TempDirectory work_;
  TmuxSession session_;
};

struct MessageCase {
  const char* name;
  const char* arguments;
  std::vector<std::string> lines;  // after the banner line and its empty line
  int exitCode;
};

const std::vector<std::string> Invalid = MessageLines({"Invalid parameter"});
const std::vector<std::string> NotFound = MessageLines({"File not found"});
const std::vector<std::string> Help = MessageLines({
    "This program views color photography,made with GRABULA.",
    "Use '+' and '-' for view next and previous photography",
    "correspondingly.For exit,press Esc.",
});

void PrintTo(const MessageCase& c, std::ostream* os) {
  *os << c.name;
}

class ViewerMessageTest : public ViewerTest, public testing::WithParamInterface<MessageCase> {};

// Messages come in the normal screen, as lines, before anything is viewed. PIC.txt exists only
// as directories, in the work directory and on the PATH.
TEST_P(ViewerMessageTest, WritesTheMessageAndEnds) {
  const MessageCase& c = GetParam();
  Lay({{"PIC.txt", Directory}, {"a/PIC.txt", Directory}, {"b/PIC.txt", Directory}});
  Run(c.arguments);
  ASSERT_EQ(WaitForExit(), c.exitCode);
  const std::vector<std::string> lines = session_.Capture().Lines();
  ASSERT_EQ(lines.size(), c.lines.size() + 3) << testing::PrintToString(lines);
  EXPECT_TRUE(lines[0].starts_with(Banner)) << lines[0];
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end() - 1), c.lines);
  EXPECT_EQ(lines.back(), ShellMarker);
  ExpectTerminalRestored();
}

INSTANTIATE_TEST_SUITE_P(Arguments, ViewerMessageTest,
                         testing::Values(MessageCase{"NoArgument", "", Invalid, 1},
                                         MessageCase{"BlankArgument", "' '", Invalid, 1},
                                         MessageCase{"TwoArguments", "one two", Invalid, 1},
                                         MessageCase{"Help", "/?", Help, 3},
                                         MessageCase{"HelpWithSecondArgument", "/? x", Invalid, 1},
                                         MessageCase{"HelpLookalike", "/?x", NotFound, 2},
                                         MessageCase{"FoundNowhere", "NOSUCH", NotFound, 2},
                                         MessageCase{"OnlyDirectoriesMatch", "PIC", NotFound, 2}),
                         [](const testing::TestParamInfo<MessageCase>& info) {
                           return info.param.name;
                         });

struct SearchCase {
  const char* name;
  const char* argument;
  std::vector<Entry> entries;
  int shownSeed;
};

void PrintTo(const SearchCase& c, std::ostream* os) {
  *os << c.name;
}

class ViewerSearchTest : public ViewerTest, public testing::WithParamInterface<SearchCase> {};

TEST_P(ViewerSearchTest, ShowsTheFileFound) {
  const SearchCase& c = GetParam();
  Lay(c.entries);
  Run(c.argument);
  EXPECT_TRUE(ShowsFrame(MakeFrame(c.shownSeed)));
  session_.SendKey("Escape");
  EXPECT_EQ(WaitForExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ViewerSearchTest,
    testing::Values(
        SearchCase{"AddsTxt", "PIC", {{"PIC.txt", 1}, {"PIC", 2}}, 1},
        SearchCase{"KeepsTheGivenExtension", "PIC.DAT", {{"PIC.DAT", 1}, {"PIC.DAT.txt", 2}}, 1},
        SearchCase{
            "OnPathSkippingDirectories", "PIC", {{"a/PIC.txt", Directory}, {"b/PIC.txt", 1}}, 1},
        SearchCase{"CurrentDirectoryBeforePath", "PIC", {{"PIC.txt", 1}, {"b/PIC.txt", 2}}, 1}),
    [](const testing::TestParamInfo<SearchCase>& info) { return info.param.name; });

// Every cell, glyph and colour, in the alternate screen with the cursor hidden and the banner
// left in the normal screen; Esc then gives the shell back its screen with the banner above the
// shell's next output.
TEST_F(ViewerTest, ShowsAFrameCellExactAndEscRestoresTheTerminal) {
  WriteFile(Path("PIC.txt"), MakeFrame(0));
  Run("PIC");
  ASSERT_TRUE(ShowsFrame(MakeFrame(0)));
  EXPECT_TRUE(session_.AlternateScreenOn());
  EXPECT_FALSE(session_.CursorVisible());
  EXPECT_TRUE(session_.CaptureBehindAlternate().Text(0).starts_with(Banner));
  session_.SendKey("Escape");
  ASSERT_EQ(WaitForExit(), 0);
  ExpectTerminalRestored();
  const std::vector<std::string> lines = session_.Capture().Lines();
  ASSERT_EQ(lines.size(), 3u) << testing::PrintToString(lines);
  EXPECT_TRUE(lines[0].starts_with(Banner)) << lines[0];
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], ShellMarker);
}

// Keys are handled in order, so each step's outcome shows whether the one before it changed
// anything: a "+" that moved past the last whole frame would make the next "-" land on frame 2.
TEST_F(ViewerTest, StepsThroughTheWholeFramesAndNeverShowsTheTail) {
  const Bytes partial = MakeFrame(9);
  const Bytes tail(partial.begin(), partial.begin() + 1234);
  WriteFile(Path("PIC.txt"), Concatenate({MakeFrame(0), MakeFrame(1), MakeFrame(2), tail}));
  Run("PIC");
  ASSERT_TRUE(ShowsFrame(MakeFrame(0)));
  const std::vector<std::pair<std::string, int>> steps = {{"+", 1}, {"+", 2}, {"+", 2}, {"-", 1},
                                                          {"-", 0}, {"-", 0}, {"+", 1}, {"-", 0}};
  for (std::size_t i = 0; i < steps.size(); ++i) {
    session_.SendText(steps[i].first);
    // A key that must change nothing is followed by one that must, before the screen is read.
    if (i + 1 < steps.size() && steps[i + 1].second == steps[i].second) continue;
    ASSERT_TRUE(ShowsFrame(MakeFrame(steps[i].second))) << "after step " << i;
  }
  session_.SendKey("Escape");
  EXPECT_EQ(WaitForExit(), 0);
}

// Extended keys and Alt+X (scan code 2Dh, the code of "-") are consumed whole and do nothing;
// the keypad's + and - step like the main ones.
TEST_F(ViewerTest, IgnoresKeysWithoutMeaningAndTakesTheKeypad) {
  WriteFile(Path("PIC.txt"), Concatenate({MakeFrame(0), MakeFrame(1), MakeFrame(2)}));
  Run("PIC");
  ASSERT_TRUE(ShowsFrame(MakeFrame(0)));
  session_.SendKey("KP+");
  ASSERT_TRUE(ShowsFrame(MakeFrame(1)));
  Press({"Up", "F1", "F12", "M-x", "PageDown", "x"});
  session_.SendKey("KP+");
  ASSERT_TRUE(ShowsFrame(MakeFrame(2)));
  session_.SendKey("KP-");
  ASSERT_TRUE(ShowsFrame(MakeFrame(1)));
  session_.SendKey("Escape");
  EXPECT_EQ(WaitForExit(), 0);
}

class ViewerShortFileTest : public ViewerTest, public testing::WithParamInterface<int> {};

// No whole frame: the banner stays on the screen, + and - change nothing, Esc ends with 0.
TEST_P(ViewerShortFileTest, KeepsTheBannerAndEndsOnEsc) {
  WriteFile(Path("PIC.txt"), Bytes(static_cast<std::size_t>(GetParam()), 0x41));
  Run("PIC");
  ASSERT_TRUE(ShowsOnlyTheBanner());
  for (const char* key : {"+", "-", "+"}) session_.SendText(key);
  session_.SendKey("Escape");
  ASSERT_EQ(WaitForExit(), 0);
  ExpectTerminalRestored();
  const std::vector<std::string> lines = session_.Capture().Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines[0].starts_with(Banner)) << lines[0];
  EXPECT_EQ(lines.back(), ShellMarker);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ViewerShortFileTest, testing::Values(0, 3999));

TEST_F(ViewerTest, CtrlCEndsWith255AndRestoresTheTerminal) {
  WriteFile(Path("PIC.txt"), MakeFrame(3));
  Run("PIC > out.txt");
  ASSERT_TRUE(ShowsFrame(MakeFrame(3)));
  session_.SendKey("C-c");
  ASSERT_EQ(WaitForExit(), 255);
  ExpectTerminalRestored();
  EXPECT_EQ(ReadFile(Path("out.txt")), "");
  EXPECT_EQ(session_.ScrollbackText().find("Runtime error"), std::string::npos)
      << session_.ScrollbackText();
}

// The open for reading and writing is refused, for root too; the report follows the
// redirection of standard output while the banner stays on the terminal.
TEST_F(ViewerTest, ReadOnlyPictureFailsWithCode5) {
  WriteFile(Path("PIC.txt"), MakeFrame(4));
  ASSERT_EQ(chmod(Path("PIC.txt").c_str(), 0444), 0);
  Run("PIC > report.txt");
  ASSERT_EQ(WaitForExit(), 5);
  const std::string report = ReadFile(Path("report.txt"));
  EXPECT_TRUE(
      std::regex_match(report, std::regex("Runtime error 005 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")))
      << testing::PrintToString(report);
  ExpectTerminalRestored();
  const std::vector<std::string> lines = session_.Capture().Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines[0].starts_with(Banner)) << lines[0];
  EXPECT_EQ(session_.ScrollbackText().find("Runtime error"), std::string::npos);
}

struct PlainRun {
  bool ended = false;
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs the viewer in a new session, so without a controlling terminal, with standard input on
// /dev/null and standard output and error into files; kills it when it does not end.
PlainRun RunWithoutTerminal(const std::string& directory,
                            const std::vector<std::string>& arguments) {
  const std::string out = directory + "/out.txt";
  const std::string err = directory + "/err.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  std::vector<std::string> argv = {LUMAPIX_BIN};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> pointers;
  for (std::string& argument : argv) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  pid_t pid = -1;
  const int spawned =
      posix_spawn(&pid, LUMAPIX_BIN, &actions, &attributes, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  PlainRun run;
  if (spawned != 0) return run;
  int status = 0;
  run.ended = WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; });
  if (!run.ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadFile(out);
  run.err = ReadFile(err);
  return run;
}

struct PlainCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* afterBanner;  // standard error after the banner line's text
  int exitCode;
};

void PrintTo(const PlainCase& c, std::ostream* os) {
  *os << c.name;
}

class ViewerWithoutTerminalTest : public testing::TestWithParam<PlainCase> {};

// Without a controlling terminal the console is standard error, each line once as plain text,
// and the first key read ends the program as a break.
TEST_P(ViewerWithoutTerminalTest, WritesPlainLinesToStandardError) {
  const PlainCase& c = GetParam();
  TempDirectory work;
  ASSERT_FALSE(work.Path().empty());
  WriteFile(work.Path() + "/PIC.txt", MakeFrame(0));
  std::vector<std::string> arguments = c.arguments;
  for (std::string& argument : arguments) argument = work.Path() + "/" + argument;
  const PlainRun run = RunWithoutTerminal(work.Path(), arguments);
  ASSERT_TRUE(run.ended) << "the viewer did not end without a terminal";
  EXPECT_EQ(run.exitCode, c.exitCode);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(run.err.starts_with(Banner)) << testing::PrintToString(run.err);
  const std::size_t lineEnd = run.err.find('\n');
  ASSERT_NE(lineEnd, std::string::npos) << testing::PrintToString(run.err);
  EXPECT_EQ(run.err.substr(lineEnd), c.afterBanner) << testing::PrintToString(run.err);
  EXPECT_EQ(run.err.find_first_of("\x1b\r"), std::string::npos) << testing::PrintToString(run.err);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ViewerWithoutTerminalTest,
    testing::Values(
        PlainCase{"Picture", {"PIC"}, "\n\n^C\n", 255},
        PlainCase{"NoArgument", {}, "\n\nInvalid parameter\n\nUsage:LUMAPIX <filename>\n\n", 1}),
    [](const testing::TestParamInfo<PlainCase>& info) { return info.param.name; });

}  // namespace
}  // namespace e2e
