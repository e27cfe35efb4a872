// The viewer in a real terminal emulator (tmux): messages, the file search, frames cell by cell,
// the keys, and the terminal as the viewer leaves it. The expected glyphs and colours come from
// the tables of tests/e2e/frames.cpp, never from the program's own renderer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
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
#include <thread>
#include <vector>

#include "tests/e2e/frames.h"
#include "tests/e2e/program_run.h"
#include "tests/e2e/tmux_session.h"
#include "tests/other_user.h"

namespace e2e {
namespace {

constexpr char Banner[] = "Tintoscope v.1.0.";
constexpr char Usage[] = "Usage:LUMAPIX <filename>";
constexpr char ShellMarker[] = "[shell]";

Bytes Concatenate(const std::vector<Bytes>& parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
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
  // the viewer's process group, so Ctrl-C and Ctrl-\ reach it too: its traps keep it going,
  // while the viewer starts with the default actions.
  // `before` runs in the shell first; `runner` is the command that runs the viewer, if any.
  void Run(const std::string& arguments, const std::string& before = "",
           const std::string& runner = "") {
    const std::string path = Path("a") + ":" + Path("b") + ":/usr/bin:/bin";
    const std::string script = "cd " + Quote(work_.Path()) + " && " + before +
                               "stty -g > .stty-before; trap : INT QUIT; PATH=" + Quote(path) +
                               " " + runner + Quote(program_) + " " + arguments +
                               "; code=$?; stty -g > .stty-after; echo '" + ShellMarker +
                               "'; echo $code > .exit-status; exec sleep 600";
    ASSERT_TRUE(session_.Start(script, columns_, rows_));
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

  void Press(const std::vector<std::string>& keys) {
    for (const std::string& key : keys) session_.SendKey(key);
  }

  TempDirectory work_;
  TmuxSession session_;
  std::string program_ = LUMAPIX_BIN;                              // the viewer that Run starts
  int columns_ = TmuxSession::Columns, rows_ = TmuxSession::Rows;  // the pane Run starts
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
  ASSERT_EQ(WaitForExit(Path(".exit-status")), c.exitCode);
  const std::vector<std::string> lines = session_.Capture().Lines();
  ASSERT_EQ(lines.size(), c.lines.size() + 3) << testing::PrintToString(lines);
  EXPECT_TRUE(lines[0].starts_with(Banner)) << lines[0];
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end() - 1), c.lines);
  EXPECT_EQ(lines.back(), ShellMarker);
  ExpectTerminalRestored(session_, Path(".stty-before"), Path(".stty-after"));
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
  EXPECT_TRUE(ShowsFrame(session_, MakeFrame(c.shownSeed)));
  session_.SendKey("Escape");
  EXPECT_EQ(WaitForExit(Path(".exit-status")), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ViewerSearchTest,
    testing::Values(
        SearchCase{"AddsTxt", "PIC", {{"PIC.txt", 1}, {"PIC", 2}}, 1},
        SearchCase{"KeepsTheGivenExtension", "PIC.DAT", {{"PIC.DAT", 1}, {"PIC.DAT.txt", 2}}, 1},
        SearchCase{
            "OnPathSkippingDirectories", "PIC", {{"a/PIC.txt", Directory}, {"b/PIC.txt", 1}}, 1},
        SearchCase{"CurrentDirectoryBeforePath", "PIC", {{"PIC.txt", 1}, {"b/PIC.txt", 2}}, 1},
        SearchCase{"WithoutCaseAndTheDefaultExtension", "photo", {{"PHOTO.TXT", 1}}, 1},
        SearchCase{"ExactSpellingBeforeOtherCase", "PIC", {{"PIC.TXT", 1}, {"PIC.txt", 2}}, 2},
        SearchCase{"TwoSpellingsMatchNeitherAndThePathGoesOn",
                   "photo",
                   {{"Photo.txt", 1}, {"PHOTO.TXT", 2}, {"b/Photo.TXT", 3}},
                   3}),
    [](const testing::TestParamInfo<SearchCase>& info) { return info.param.name; });

// Every cell, glyph and colour, in the alternate screen with the cursor hidden and the banner
// left in the normal screen; Esc then gives the shell back its screen with the banner above the
// shell's next output.
TEST_F(ViewerTest, ShowsAFrameCellExactAndEscRestoresTheTerminal) {
  WriteFile(Path("PIC.txt"), MakeFrame(0));
  Run("PIC");
  ASSERT_TRUE(ShowsFrame(session_, MakeFrame(0)));
  EXPECT_TRUE(session_.AlternateScreenOn());
  EXPECT_FALSE(session_.CursorVisible());
  EXPECT_TRUE(session_.CaptureBehindAlternate().Text(0).starts_with(Banner));
  session_.SendKey("Escape");
  ASSERT_EQ(WaitForExit(Path(".exit-status")), 0);
  ExpectTerminalRestored(session_, Path(".stty-before"), Path(".stty-after"));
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
  ASSERT_TRUE(ShowsFrame(session_, MakeFrame(0)));
  const std::vector<std::pair<std::string, int>> steps = {{"+", 1}, {"+", 2}, {"+", 2}, {"-", 1},
                                                          {"-", 0}, {"-", 0}, {"+", 1}, {"-", 0}};
  for (std::size_t i = 0; i < steps.size(); ++i) {
    session_.SendText(steps[i].first);
    // A key that must change nothing is followed by one that must, before the screen is read.
    if (i + 1 < steps.size() && steps[i + 1].second == steps[i].second) continue;
    ASSERT_TRUE(ShowsFrame(session_, MakeFrame(steps[i].second))) << "after step " << i;
  }
  session_.SendKey("Escape");
  EXPECT_EQ(WaitForExit(Path(".exit-status")), 0);
}

// Extended keys and Alt+X (scan code 2Dh, the code of "-") are consumed whole and do nothing;
// the keypad's + and - step like the main ones.
TEST_F(ViewerTest, IgnoresKeysWithoutMeaningAndTakesTheKeypad) {
  WriteFile(Path("PIC.txt"), Concatenate({MakeFrame(0), MakeFrame(1), MakeFrame(2)}));
  Run("PIC");
  ASSERT_TRUE(ShowsFrame(session_, MakeFrame(0)));
  session_.SendKey("KP+");
  ASSERT_TRUE(ShowsFrame(session_, MakeFrame(1)));
  Press({"Up", "F1", "F12", "M-x", "PageDown", "x"});
  session_.SendKey("KP+");
  ASSERT_TRUE(ShowsFrame(session_, MakeFrame(2)));
  session_.SendKey("KP-");
  ASSERT_TRUE(ShowsFrame(session_, MakeFrame(1)));
  session_.SendKey("Escape");
  EXPECT_EQ(WaitForExit(Path(".exit-status")), 0);
}

// Terminals send Alt with a key as ESC and the key: Alt with a key that has no PC code is no key
// at all, never Esc (which would end the viewer) followed by the key.
TEST_F(ViewerTest, AltWithAnyKeyChangesNothing) {
  WriteFile(Path("PIC.txt"), Concatenate({MakeFrame(0), MakeFrame(1), MakeFrame(2)}));
  Run("PIC");
  ASSERT_TRUE(ShowsFrame(session_, MakeFrame(0)));
  session_.SendText("+");
  ASSERT_TRUE(ShowsFrame(session_, MakeFrame(1)));
  // M-- and M-= are ESC "-" and ESC "=": read as Esc and a key, they would end the viewer or
  // step back.
  Press({"M--", "M-=", "M-Space", "M-Enter", "M-+", "M-.", "M-Tab", "M-BSpace"});
  session_.SendText("+");
  ASSERT_TRUE(ShowsFrame(session_, MakeFrame(2)));  // the viewer went on, one frame on
  session_.SendKey("Escape");
  EXPECT_EQ(WaitForExit(Path(".exit-status")), 0);
}

struct NoticeCase {
  const char* name;
  int columns, rows;
  const char* arguments;  // the viewer's; "PIC" views a frame, Esc ends it
  int exitCode;
  const char* notice;  // on standard error
};

void PrintTo(const NoticeCase& c, std::ostream* os) {
  *os << c.name;
}

class ViewerNoticeTest : public ViewerTest, public testing::WithParamInterface<NoticeCase> {};

// A terminal too small for the screen: once the terminal is given back, one line on standard
// error says what it hid and the size needed; nothing where everything fitted, nor for the help.
TEST_P(ViewerNoticeTest, SaysWhatASmallTerminalHid) {
  const NoticeCase& c = GetParam();
  WriteFile(Path("PIC.txt"), MakeFrame(0));
  columns_ = c.columns;
  rows_ = c.rows;
  Run(std::string(c.arguments) + " 2> notice.txt");
  if (c.exitCode == 0) {
    ASSERT_TRUE(ShowsFrame(session_, MakeFrame(0), ColourDepth::TrueColour,
                           std::min(c.rows, FrameRows), std::min(c.columns, FrameColumns)));
    session_.SendKey("Escape");
  }
  ASSERT_EQ(WaitForExit(Path(".exit-status")), c.exitCode);
  EXPECT_EQ(ReadFile(Path("notice.txt")), c.notice);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ViewerNoticeTest,
    testing::Values(
        NoticeCase{"Xterm80x24", 80, 24, "PIC", 0,
                   "Row 25 of the screen did not fit in the terminal and was not shown; the "
                   "whole screen needs 80x25.\n"},
        NoticeCase{"Small60x20", 60, 20, "PIC", 0,
                   "Rows 21-25 and columns 61-80 of the screen did not fit in the terminal and "
                   "were not shown; the whole screen needs 80x25.\n"},
        NoticeCase{"Exact80x25", 80, 25, "PIC", 0, ""},
        NoticeCase{"Large132x43", 132, 43, "PIC", 0, ""},
        NoticeCase{"HelpAt80x24", 80, 24, "/?", 3, ""},
        NoticeCase{"UsageAt60x20", 60, 20, "", 1, ""}),
    [](const testing::TestParamInfo<NoticeCase>& info) { return info.param.name; });

// The notice comes after the terminal is given back and after the failure report: a picture
// that cannot be opened for writing fails once the screen is taken.
TEST_F(ViewerTest, SmallTerminalNoticeFollowsTheFailureReport) {
  WriteFile(Path("PIC.txt"), MakeFrame(4));
  ASSERT_EQ(chmod(Path("PIC.txt").c_str(), 0444), 0);
  rows_ = 24;
  Run("PIC > out.txt 2>&1");
  ASSERT_EQ(WaitForExit(Path(".exit-status")), 5);
  EXPECT_TRUE(std::regex_match(ReadFile(Path("out.txt")),
                               std::regex("Runtime error 005 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n"
                                          "Row 25 of the screen did not fit in the terminal and "
                                          "was not shown; the whole screen needs 80x25\\.\n")))
      << testing::PrintToString(ReadFile(Path("out.txt")));
  ExpectTerminalRestored(session_, Path(".stty-before"), Path(".stty-after"));
}

class ViewerShortFileTest : public ViewerTest, public testing::WithParamInterface<int> {};

// No whole frame: the banner stays on the screen, + and - change nothing, Esc ends with 0.
TEST_P(ViewerShortFileTest, KeepsTheBannerAndEndsOnEsc) {
  WriteFile(Path("PIC.txt"), Bytes(static_cast<std::size_t>(GetParam()), 0x41));
  Run("PIC");
  ASSERT_TRUE(ShowsOnlyTheBanner());
  for (const char* key : {"+", "-", "+"}) session_.SendText(key);
  session_.SendKey("Escape");
  ASSERT_EQ(WaitForExit(Path(".exit-status")), 0);
  ExpectTerminalRestored(session_, Path(".stty-before"), Path(".stty-after"));
  const std::vector<std::string> lines = session_.Capture().Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines[0].starts_with(Banner)) << lines[0];
  EXPECT_EQ(lines.back(), ShellMarker);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ViewerShortFileTest, testing::Values(0, 3999));

TEST_F(ViewerTest, CtrlCEndsWith255AndRestoresTheTerminal) {
  WriteFile(Path("PIC.txt"), MakeFrame(3));
  Run("PIC > out.txt");
  ASSERT_TRUE(ShowsFrame(session_, MakeFrame(3)));
  session_.SendKey("C-c");
  ASSERT_EQ(WaitForExit(Path(".exit-status")), 255);
  ExpectTerminalRestored(session_, Path(".stty-before"), Path(".stty-after"));
  EXPECT_EQ(ReadFile(Path("out.txt")), "");
  EXPECT_EQ(session_.ScrollbackText().find("Runtime error"), std::string::npos)
      << session_.ScrollbackText();
}

// How a signal reaches the viewer while it shows a frame, and how the run must end.
struct SignalCase {
  const char* name;
  const char* key;   // typed at the terminal, or
  int signal;        // sent from outside
  const char* trap;  // the shell's trap before the run: what the viewer inherits
  int exitStatus;    // as the shell reports it: 128 + n for a death by signal n
};

void PrintTo(const SignalCase& c, std::ostream* os) {
  *os << c.name;
}

class ViewerSignalTest : public ViewerTest, public testing::WithParamInterface<SignalCase> {};

// The system's break ends with 255 and no echo; any other signal whose default action ends the
// process first gives the terminal back, then ends it; one ignored at start stays ignored, and
// Esc then ends the run as usual.
TEST_P(ViewerSignalTest, EndsWithTheTerminalRestored) {
  const SignalCase& c = GetParam();
  WriteFile(Path("PIC.txt"), MakeFrame(5));
  Run("PIC > out.txt", c.trap, "sh -c 'echo $$ > .pid && exec \"$0\" \"$@\"' ");
  ASSERT_TRUE(ShowsFrame(session_, MakeFrame(5)));
  if (c.key != nullptr) {
    session_.SendKey(c.key);
  } else {
    ASSERT_EQ(kill(std::stoi(ReadFile(Path(".pid"))), c.signal), 0);
  }
  if (c.exitStatus == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(session_.AlternateScreenOn()) << "the ignored signal ended the run";
    session_.SendKey("Escape");
  }
  ASSERT_EQ(WaitForExit(Path(".exit-status")), c.exitStatus);
  ExpectTerminalRestored(session_, Path(".stty-before"), Path(".stty-after"));
  EXPECT_EQ(ReadFile(Path("out.txt")), "");
  const std::string shown = session_.ScrollbackText();
  EXPECT_EQ(shown.find("^C"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("^\\"), std::string::npos) << shown;
}

INSTANTIATE_TEST_SUITE_P(
    Signals, ViewerSignalTest,
    testing::Values(SignalCase{"CtrlBackslash", "C-\\", 0, "", 255},
                    SignalCase{"Sigquit", nullptr, SIGQUIT, "", 255},
                    SignalCase{"Sigusr1", nullptr, SIGUSR1, "", 128 + SIGUSR1},
                    SignalCase{"Sigalrm", nullptr, SIGALRM, "", 128 + SIGALRM},
                    SignalCase{"RealTime", nullptr, SIGRTMIN + 3, "", 128 + SIGRTMIN + 3},
                    SignalCase{"IgnoredSigusr2", nullptr, SIGUSR2, "trap '' USR2; ", 0}),
    [](const testing::TestParamInfo<SignalCase>& info) { return info.param.name; });

// The open for reading and writing is refused, for root too; the report follows the
// redirection of standard output while the banner stays on the terminal.
TEST_F(ViewerTest, ReadOnlyPictureFailsWithCode5) {
  WriteFile(Path("PIC.txt"), MakeFrame(4));
  ASSERT_EQ(chmod(Path("PIC.txt").c_str(), 0444), 0);
  Run("PIC > report.txt");
  ASSERT_EQ(WaitForExit(Path(".exit-status")), 5);
  const std::string report = ReadFile(Path("report.txt"));
  EXPECT_TRUE(
      std::regex_match(report, std::regex("Runtime error 005 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")))
      << testing::PrintToString(report);
  ExpectTerminalRestored(session_, Path(".stty-before"), Path(".stty-after"));
  const std::vector<std::string> lines = session_.Capture().Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines[0].starts_with(Banner)) << lines[0];
  EXPECT_EQ(session_.ScrollbackText().find("Runtime error"), std::string::npos);
}

// Another user's picture, readable by all (an installed sample): it has write bits, so it is no
// read-only file, and the viewer, which never writes it, shows it.
TEST_F(ViewerTest, AnotherUsersReadablePictureIsShown) {
  if (geteuid() != 0) GTEST_SKIP() << "making another user's file needs root";
  if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is not installed";
  WriteFile(Path("PIC.txt"), MakeFrame(6));
  ASSERT_EQ(chmod(Path("PIC.txt").c_str(), 0644), 0);
  program_ = UnprivilegedCopyOf(LUMAPIX_BIN, work_.Path());
  if (program_.empty())
    GTEST_SKIP() << "user " << UnprivilegedUser << " cannot reach " << work_.Path();
  // The unprivileged user gets the pane's terminal, as a login would.
  const std::string user = std::to_string(UnprivilegedUser);
  Run("PIC", "chown " + user + " \"$(tty)\" && ",
      "/usr/bin/setpriv --reuid=" + user + " --regid=" + user + " --clear-groups ");
  ASSERT_TRUE(ShowsFrame(session_, MakeFrame(6)));
  session_.SendKey("Escape");
  ASSERT_EQ(WaitForExit(Path(".exit-status")), 0);
  ExpectTerminalRestored(session_, Path(".stty-before"), Path(".stty-after"));
}

// A continue (SIGCONT) while the viewer shows a frame, in a pseudo-terminal of its own: with no
// stop before it, nothing is sent and the modes stay; after a stop from outside (SIGSTOP, which
// cannot be caught) during which a shell put its own modes on the terminal, the viewer sets its
// modes again and draws the whole screen again.
class ViewerContinueTest : public testing::TestWithParam<bool> {};

TEST_P(ViewerContinueTest, RedrawsOnlyAfterAStop) {
  const bool stopFirst = GetParam();
  TempDirectory work;
  ASSERT_FALSE(work.Path().empty());
  WriteFile(work.Path() + "/PIC.txt", MakeFrame(2));
  ProgramRun program(LUMAPIX_BIN);
  program.StartInTerminal(work.Path(), {"PIC"});
  constexpr char ClearScreen[] = "\x1b[2J";
  ASSERT_TRUE(program.WaitForConsole(
      [&](const std::string& s) { return s.find(ClearScreen) != std::string::npos; }, 10000));
  // Reads the rest of the frame; the viewer waits for a key by then.
  program.WaitForConsole([](const std::string&) { return false; }, 300);
  const tcflag_t raw = program.TerminalLocalModes();
  EXPECT_EQ(raw & (ECHO | ICANON), 0u);
  EXPECT_EQ(raw & (ISIG | NOFLSH), tcflag_t{ISIG | NOFLSH});
  const std::size_t shown = program.ConsoleSoFar().size();
  if (stopFirst) {
    program.Signal(SIGSTOP);
    ASSERT_TRUE(WaitUntil([&] { return program.State() == 'T'; }));
    struct termios shells = program.TerminalModes();
    shells.c_lflag |= ECHO | ICANON;
    program.SetTerminalModes(shells);
  }
  program.Signal(SIGCONT);
  if (stopFirst) {
    EXPECT_TRUE(program.WaitForConsole(
        [&](const std::string& s) { return s.find(ClearScreen, shown) != std::string::npos; },
        10000))
        << "no redraw after the continue";
  } else {
    EXPECT_FALSE(
        program.WaitForConsole([&](const std::string& s) { return s.size() > shown; }, 500))
        << testing::PrintToString(program.ConsoleSoFar().substr(shown, 200));
  }
  EXPECT_EQ(program.TerminalLocalModes(), raw);
  program.Type("\x1b");
  EXPECT_EQ(program.Finish(10000).exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Continue, ViewerContinueTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "AfterAStopFromOutside" : "WithoutAStop";
                         });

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
  ProgramRun program(LUMAPIX_BIN);
  program.StartDetached(work.Path(), arguments);
  const Outcome run = program.Finish(10000);  // a viewer that does not end fails the test here
  EXPECT_EQ(run.exitCode, c.exitCode);
  EXPECT_EQ(run.report, "");
  const std::string& err = run.console;
  EXPECT_TRUE(err.starts_with(Banner)) << testing::PrintToString(err);
  const std::size_t lineEnd = err.find('\n');
  ASSERT_NE(lineEnd, std::string::npos) << testing::PrintToString(err);
  EXPECT_EQ(err.substr(lineEnd), c.afterBanner) << testing::PrintToString(err);
  EXPECT_EQ(err.find_first_of("\x1b\r"), std::string::npos) << testing::PrintToString(err);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ViewerWithoutTerminalTest,
    testing::Values(
        PlainCase{"Picture", {"PIC"}, "\n\n^C\n", 255},
        PlainCase{"NoArgument", {}, "\n\nInvalid parameter\n\nUsage:LUMAPIX <filename>\n\n", 1}),
    [](const testing::TestParamInfo<PlainCase>& info) { return info.param.name; });

}  // namespace
}  // namespace e2e
