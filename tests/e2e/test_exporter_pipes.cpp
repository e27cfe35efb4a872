// lumapix-export in pipes and on terminals: its frames read through less and cat in an 80x25
// terminal (tmux), standard output by name, binary output kept off terminals, a file a frame for
// every format, and the colours chosen for the terminal or a file.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e/frames.h"
#include "tests/e2e/program_run.h"
#include "tests/e2e/tmux_session.h"

namespace fs = std::filesystem;

namespace e2e {
namespace {

// The frame's rows from `first` on, moved to the top (the rows below left blank).
Bytes RowsFrom(const Bytes& frame, int first) {
  Bytes moved(FrameSize, 0);
  std::copy(frame.begin() + first * 2 * FrameColumns, frame.end(), moved.begin());
  return moved;
}

Bytes TwoFrames(const Bytes& a, const Bytes& b) {
  Bytes both = a;
  both.insert(both.end(), b.begin(), b.end());
  return both;
}

// Starts `command` in an 80x25 pane: it waits for the resize before it runs.
bool StartIn80x25(TmuxSession& session, const std::string& dir, const std::string& command) {
  if (!session.Start("cd " + Quote(dir) + " && while [ ! -e go ]; do sleep 0.05; done; " + command +
                     "; exec sleep 600"))
    return false;
  session.Resize(80, 25);
  if (!WaitUntil([&] { return session.Query("#{pane_height}") == "25"; })) return false;
  WriteFile(dir + "/go", {});
  return true;
}

testing::AssertionResult ShowsRows(const TmuxSession& session, const Bytes& frame, int rows) {
  std::vector<std::string> differences;
  WaitUntil([&] {
    differences = FrameDifferences(session.Capture(), frame, ColourDepth::TrueColour, rows);
    return differences.empty();
  });
  if (differences.empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << testing::PrintToString(differences);
}

// Every frame in less -R and after cat keeps its 25 rows of 80 cells: the separator is a line
// of its own, not a control character drawn in front of the next frame's first row.
TEST(ExporterPager, FramesStayAlignedInLessAndCat) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  if (std::system("command -v less >/dev/null 2>&1") != 0) GTEST_SKIP() << "no less";
  TempDirectory work;
  const Bytes first = MakeFrame(21), second = MakeFrame(22);
  WriteFile(work.Path() + "/pic.bin", TwoFrames(first, second));
  const std::string program = Quote(LUMAPIX_EXPORT_BIN);

  TmuxSession pager;
  ASSERT_TRUE(StartIn80x25(pager, work.Path(), program + " pic.bin | less -R"));
  EXPECT_TRUE(ShowsRows(pager, first, 24)) << "the first page";
  pager.SendText("26g");  // the separator's own line at the top: empty
  ASSERT_TRUE(WaitUntil([&] { return pager.Capture().Text(0).empty(); }))
      << pager.Capture().Text(0);
  pager.SendText("27g");
  EXPECT_TRUE(ShowsRows(pager, second, 24)) << "the second frame at the top";

  TmuxSession cat;
  ASSERT_TRUE(StartIn80x25(cat, work.Path(), program + " pic.bin"));
  // The last line feed scrolled the second frame's first row away: rows 1-24 are on top.
  EXPECT_TRUE(ShowsRows(cat, RowsFrom(second, 1), 24));
  EXPECT_EQ(cat.Capture().Text(24), "");
}

// ---- Names and terminals ------------------------------------------------------------------

Outcome RunExporter(
    const std::string& dir, const std::vector<std::string>& args,
    const std::vector<std::pair<std::string, std::optional<std::string>>>& environment = {}) {
  ProgramRun run(LUMAPIX_EXPORT_BIN);
  for (const auto& [name, value] : environment) run.SetEnvironment(name, value);
  run.StartDetached(dir, args);
  return run.Finish();
}

TEST(ExporterNames, DashIsStandardOutput) {
  TempDirectory work;
  WriteFile(work.Path() + "/pic.bin", MakeFrame(1, FrameCharacters::Ascii));
  Outcome got = RunExporter(work.Path(), {"-o", "-", "-f", "text", "pic.bin"});
  ASSERT_EQ(got.exitCode, 0) << got.console;
  EXPECT_EQ(got.report.size(), 25u * 81u);
  EXPECT_FALSE(fs::exists(work.Path() + "/-"));
}

// A number in the name gives a file a frame in every format; names and extensions in any case.
TEST(ExporterNames, AFileAFrameForEveryFormat) {
  TempDirectory work;
  const Bytes first = MakeFrame(1, FrameCharacters::Ascii), second = MakeFrame(2);
  WriteFile(work.Path() + "/pic.bin", TwoFrames(first, second));
  for (const char* name : {"t-%02d.TXT", "a-%d.ans", "h%d.Html"}) {
    Outcome got = RunExporter(work.Path(), {"-o", name, "pic.bin"});
    ASSERT_EQ(got.exitCode, 0) << name << ": " << got.console;
  }
  Outcome got = RunExporter(work.Path(), {"-f", "TEXT", "-n", "1", "-o", "one-%03d", "pic.bin"});
  ASSERT_EQ(got.exitCode, 0) << got.console;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(work.Path()))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a-0.ans", "a-1.ans", "h0.Html", "h1.Html", "one-001",
                                             "pic.bin", "t-00.TXT", "t-01.TXT"}));
  // Each file holds its own frame alone: 25 rows, no separator; a whole page each.
  const std::string text = ReadFile(work.Path() + "/t-00.TXT");
  EXPECT_EQ(text.size(), 25u * 81u);
  for (int col = 0; col < 80; ++col) EXPECT_EQ(text[col], static_cast<char>(first[2 * col]));
  for (const char* page : {"/h0.Html", "/h1.Html"}) {
    const std::string html = ReadFile(work.Path() + page);
    EXPECT_TRUE(html.starts_with("<!DOCTYPE html>")) << page;
    EXPECT_EQ(html.find("<section"), html.rfind("<section")) << page;
  }
  EXPECT_EQ(ReadFile(work.Path() + "/one-001"), ReadFile(work.Path() + "/t-01.TXT"));
}

// PNG for a terminal is refused, on standard output and by name, before anything is written.
TEST(ExporterNames, BinaryOutputIsKeptOffTerminals) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  TempDirectory work;
  WriteFile(work.Path() + "/pic.bin", MakeFrame(1));
  const std::string program = Quote(LUMAPIX_EXPORT_BIN);
  TmuxSession session;
  ASSERT_TRUE(session.Start("cd " + Quote(work.Path()) + " && " + program +
                            " -f png pic.bin; echo status=$?; " + program +
                            " -o /dev/tty -f PNG pic.bin; echo status=$?; exec sleep 600"));
  std::string text;
  ASSERT_TRUE(WaitUntil([&] {
    text = session.ScrollbackText();
    return text.find("status=", text.find("status=") + 1) != std::string::npos;
  })) << text;
  EXPECT_NE(text.find("lumapix-export: standard output: is a terminal; PNG is binary: give -o "
                      "FILE.png\nstatus=1\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("lumapix-export: /dev/tty: is a terminal; PNG is binary: give -o "
                      "FILE.png\nstatus=1\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("PNG\r"), std::string::npos) << "no PNG signature reached the pane";
}

// auto: the viewer's decision for standard output (TERM, COLORTERM, the terminfo entry),
// NO_COLOR for plain text, 24-bit in a file; a depth given wins.
TEST(ExporterColours, AutoOnStandardOutputAndInAFile) {
  TempDirectory work;
  WriteFile(work.Path() + "/pic.bin", MakeFrame(1));
  using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;
  struct Case {
    const char* name;
    std::vector<std::string> args;
    Environment environment;
    const char* marker;  // what the first row starts with; "" for no escape at all
  };
  const Case cases[] = {
      {"truecolor", {"pic.bin"}, {{"COLORTERM", "truecolor"}}, "\x1b[38;2;"},
      {"xterm-256color", {"pic.bin"}, {{"TERM", "xterm-256color"}}, "\x1b[38;5;"},
      {"screen", {"pic.bin"}, {{"TERM", "screen"}}, "\x1b[3"},
      {"dumb", {"pic.bin"}, {{"TERM", "dumb"}}, ""},
      {"NO_COLOR", {"pic.bin"}, {{"NO_COLOR", "1"}, {"COLORTERM", "truecolor"}}, ""},
      {"empty NO_COLOR", {"pic.bin"}, {{"NO_COLOR", ""}, {"COLORTERM", "truecolor"}}, "\x1b[38;2;"},
      {"NO_COLOR, forced", {"--colours=256", "pic.bin"}, {{"NO_COLOR", "1"}}, "\x1b[38;5;"},
      {"file", {"-o", "out.ans", "-f", "ansi", "pic.bin"}, {{"TERM", "screen"}}, "\x1b[38;2;"},
  };
  for (const Case& c : cases) {
    fs::remove(work.Path() + "/out.ans");
    Outcome got = RunExporter(work.Path(), c.args, c.environment);
    ASSERT_EQ(got.exitCode, 0) << c.name << ": " << got.console;
    const std::string out =
        c.args.size() > 1 && c.args[0] == "-o" ? ReadFile(work.Path() + "/out.ans") : got.report;
    ASSERT_FALSE(out.empty()) << c.name;
    if (c.marker[0] == '\0') {
      EXPECT_EQ(out.find('\x1b'), std::string::npos) << c.name;
    } else {
      EXPECT_TRUE(out.starts_with(c.marker))
          << c.name << ": " << testing::PrintToString(out.substr(0, 20));
    }
    if (std::string(c.name) == "screen") {
      EXPECT_EQ(out.find("38;"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace e2e
