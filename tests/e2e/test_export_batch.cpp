// lumapix-export over several pictures in one run: outputs named by %f, a picture that fails
// among good ones, what is refused before anything is written (two pictures onto one file, an
// animated PNG onto a stream, binary formats onto a terminal) and the progress line on a
// terminal (tmux).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "tests/e2e/frames.h"
#include "tests/e2e/program_run.h"
#include "tests/e2e/tmux_session.h"

namespace fs = std::filesystem;

namespace e2e {
namespace {

Outcome Export(const std::string& dir, const std::vector<std::string>& args) {
  ProgramRun run(LUMAPIX_EXPORT_BIN);
  run.StartDetached(dir, args);
  return run.Finish();
}

Outcome Shell(const std::string& dir, const std::string& script) {
  ProgramRun run("/bin/sh");
  run.StartDetached(dir, {"-c", script, LUMAPIX_EXPORT_BIN});
  return run.Finish();
}

std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    names.push_back(entry.path().lexically_relative(dir));
  std::sort(names.begin(), names.end());
  return names;
}

std::string AsText(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// A bad picture between good ones: its line alone, the others written as a run of their own
// writes them, the exit code the highest of the pictures' (a missing file: 2).
TEST(ExporterBatch, APictureThatFailsLeavesTheOthers) {
  TempDirectory work;
  const Bytes first = MakeFrame(1), second = MakeFrame(2);
  WriteFile(work.Path() + "/a.bin", first);
  WriteFile(work.Path() + "/short.bin", Bytes(100, 7));
  WriteFile(work.Path() + "/c.bin", second);
  fs::create_directory(work.Path() + "/out");
  Outcome got = Export(
      work.Path(), {"-f", "bin", "-o", "out/%f.vga", "a.bin", "short.bin", "missing.bin", "c.bin"});
  EXPECT_EQ(got.exitCode, 2);
  EXPECT_EQ(got.console,
            "lumapix-export: short.bin: holds no whole frame of 4000 bytes\n"
            "lumapix-export: missing.bin: No such file or directory\n");
  EXPECT_TRUE(ReadFile(work.Path() + "/out/a.vga") == AsText(first));
  EXPECT_TRUE(ReadFile(work.Path() + "/out/c.vga") == AsText(second));
  EXPECT_FALSE(fs::exists(work.Path() + "/out/short.vga"));
  EXPECT_FALSE(fs::exists(work.Path() + "/out/missing.vga"));

  // A frame a picture lacks is 1; a run of such and good pictures exits 1.
  got = Export(work.Path(), {"-n", "1", "-f", "text", "-o", "%f.txt", "a.bin", "c.bin"});
  EXPECT_EQ(got.exitCode, 1);
  EXPECT_EQ(got.console,
            "lumapix-export: a.bin: no frame 1 (frames 0 to 0)\n"
            "lumapix-export: c.bin: no frame 1 (frames 0 to 0)\n");
}

// %f is the name without directories and last extension, '-' is stdin; with %02d a file a
// frame of each picture. Text pictures on standard output follow each other.
TEST(ExporterBatch, PictureNamesInTheOutputName) {
  TempDirectory work;
  const Bytes a0 = MakeFrame(1), a1 = MakeFrame(2), b0 = MakeFrame(3);
  Bytes two = a0;
  two.insert(two.end(), a1.begin(), a1.end());
  WriteFile(work.Path() + "/in/pic.a.bin", two);
  WriteFile(work.Path() + "/b.bin", b0);
  fs::create_directory(work.Path() + "/png");
  Outcome got = Shell(work.Path(), "exec \"$0\" -f BIN -o 'png/%f-%02d.x' in/pic.a.bin - <b.bin");
  ASSERT_EQ(got.exitCode, 0) << got.console;
  EXPECT_EQ(got.console, "");
  EXPECT_TRUE(ReadFile(work.Path() + "/png/pic.a-00.x") == AsText(a0));
  EXPECT_TRUE(ReadFile(work.Path() + "/png/pic.a-01.x") == AsText(a1));
  EXPECT_TRUE(ReadFile(work.Path() + "/png/stdin-00.x") == AsText(b0));
  EXPECT_EQ(Listing(work.Path() + "/png"),
            (std::vector<std::string>{"pic.a-00.x", "pic.a-01.x", "stdin-00.x"}));

  got = Export(work.Path(), {"-f", "text", "b.bin", "in/pic.a.bin"});
  ASSERT_EQ(got.exitCode, 0) << got.console;
  Outcome alone = Export(work.Path(), {"-f", "text", "in/pic.a.bin"});
  EXPECT_TRUE(got.report == Export(work.Path(), {"-f", "text", "b.bin"}).report + alone.report);
}

// Refused whole, with one line and exit 1, before any file is made or written.
// A picture of the run is never an output, whichever picture's output would land on it: the
// picture read later is read as it was.
TEST(ExporterBatch, NoOutputLandsOnAnotherPictureOfTheRun) {
  TempDirectory work;
  const Bytes first = MakeFrame(3), second = MakeFrame(4);
  WriteFile(work.Path() + "/a.bin", first);
  WriteFile(work.Path() + "/a-out.txt", second);
  Outcome got = Export(work.Path(), {"-f", "bin", "-o", "%f-out.txt", "a.bin", "a-out.txt"});
  EXPECT_EQ(got.exitCode, 2);
  EXPECT_EQ(got.console, "lumapix-export: a-out.txt: is a picture being read; not overwritten\n");
  EXPECT_TRUE(ReadFile(work.Path() + "/a-out.txt") == AsText(second));
  EXPECT_TRUE(ReadFile(work.Path() + "/a-out-out.txt") == AsText(second));
}

TEST(ExporterBatch, RefusalsBeforeAnythingIsWritten) {
  TempDirectory work;
  WriteFile(work.Path() + "/a.bin", MakeFrame(1));
  WriteFile(work.Path() + "/b.bin", MakeFrame(2));
  WriteFile(work.Path() + "/sub/a.bin", MakeFrame(3));
  const std::vector<std::string> before = Listing(work.Path());
  struct Case {
    std::vector<std::string> args;
    const char* line;
  };
  const Case cases[] = {
      {{"-o", "one.txt", "a.bin", "b.bin"},
       "a.bin and b.bin would both write one.txt: put %f in the output name"},
      {{"-o", "%f.txt", "a.bin", "b.bin", "sub/a.bin"},
       "a.bin and sub/a.bin would both write a.txt: their names are the same"},
      {{"--animate", "-f", "png", "a.bin"},
       "standard output: an animated PNG is finished at its start, which a stream cannot be: "
       "give -o FILE.png"},
      {{"-f", "gif", "a.bin", "b.bin"},
       "several pictures of gif cannot follow each other on standard output: give -o with %f "
       "in it (-o '%f.gif')"},
  };
  for (const Case& c : cases) {
    Outcome got = Export(work.Path(), c.args);
    EXPECT_EQ(got.exitCode, 1) << c.line;
    EXPECT_EQ(got.console, std::string("lumapix-export: ") + c.line + "\n");
    EXPECT_EQ(got.report, "");
    EXPECT_EQ(Listing(work.Path()), before) << c.line;
  }
}

// An APNG's frame count is set at the end: an output that is written where it is (a FIFO,
// /dev/stdout on a pipe) is refused before it is opened, so that no reader waits for it; a file
// replaced whole, or written in place through a temporary copy, takes it.
TEST(ExporterBatch, AnimatedPngOnlyWhereItCanBeFinished) {
  TempDirectory work;
  WriteFile(work.Path() + "/a.bin", MakeFrame(1));
  ASSERT_EQ(mkfifo((work.Path() + "/fifo").c_str(), 0600), 0);
  const std::string why =
      ": an animated PNG is finished at its start: give -o FILE.png, a file to replace (not a "
      "pipe, a device or standard output)\n";
  for (const char* name : {"fifo", "/dev/stdout"}) {
    Outcome got = Export(work.Path(), {"-f", "png", "--animate", "-o", name, "a.bin"});
    EXPECT_EQ(got.exitCode, 2) << name;
    EXPECT_EQ(got.console, std::string("lumapix-export: ") + name + why);
    EXPECT_EQ(got.report, "");
  }
  // Hard-linked: written in place from a temporary copy, patched there first.
  Outcome got = Shell(work.Path(),
                      "echo old >x.png && ln x.png y.png && \"$0\" -f apng -o x.png a.bin && "
                      "cmp x.png y.png && \"$0\" -o z.APNG a.bin && cmp x.png z.APNG");
  EXPECT_EQ(got.exitCode, 0) << got.console;
  const std::string png = ReadFile(work.Path() + "/x.png");
  const std::size_t control = png.find("acTL");
  ASSERT_NE(control, std::string::npos);
  // A frame with blinking cells at one blink cycle: its two phases, counted at the end.
  EXPECT_EQ(png.substr(control + 4, 4), std::string("\0\0\0\2", 4));
}

// Every binary or CP437 format is kept off a terminal, on standard output and by name.
TEST(ExporterBatch, BinaryFormatsAreKeptOffTerminals) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  TempDirectory work;
  WriteFile(work.Path() + "/pic.bin", MakeFrame(1));
  const std::string program = Quote(LUMAPIX_EXPORT_BIN);
  std::string script = "cd " + Quote(work.Path());
  for (const char* args :
       {"-f gif", "-f bin", "-f ArtAnsi", "--animate -f png", "-f cp437 -o /dev/tty"})
    script += std::string("; ") + program + " " + args + " pic.bin; echo status=$?";
  TmuxSession session;
  ASSERT_TRUE(session.Start(script + "; echo end; exec sleep 600", 160));
  std::string text;
  ASSERT_TRUE(WaitUntil([&] {
    text = session.ScrollbackText();
    return text.find("end\n") != std::string::npos;
  })) << text;
  for (const char* line : {"standard output: is a terminal; GIF is binary: give -o FILE.gif",
                           "standard output: is a terminal; BIN is binary: give -o FILE.bin",
                           "standard output: is a terminal; the art tools' ANSI is CP437: give "
                           "-o FILE.ans",
                           "standard output: is a terminal; APNG is binary: give -o FILE.png",
                           "/dev/tty: is a terminal; the art tools' ANSI is CP437: give -o "
                           "FILE.ans"}) {
    EXPECT_NE(text.find(std::string("lumapix-export: ") + line + "\nstatus=1\n"), std::string::npos)
        << line << "\n"
        << text;
  }
  EXPECT_EQ(text.find("GIF8"), std::string::npos);
  EXPECT_EQ(text.find("SAUCE"), std::string::npos);
}

// On a terminal, a run of several pictures shows where it is on one line of standard error,
// drawn over itself and erased at the end; standard error elsewhere gets no such line.
TEST(ExporterBatch, ProgressLineOnATerminalOnly) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  TempDirectory work;
  WriteFile(work.Path() + "/a.bin", MakeFrame(1));
  WriteFile(work.Path() + "/b.bin", MakeFrame(2));
  const std::string program = Quote(LUMAPIX_EXPORT_BIN);
  // Standard input gives one frame, then waits for "go" before its second.
  const std::string run = "(cat a.bin; while [ ! -e go ]; do sleep 0.05; done; cat a.bin) | " +
                          program + " -f text -o '%f-%d.txt' a.bin - b.bin";
  TmuxSession session;
  ASSERT_TRUE(session.Start("cd " + Quote(work.Path()) + "; echo before; " + run +
                            "; echo status=$?; exec sleep 600"));
  std::string shown;
  ASSERT_TRUE(WaitUntil([&] {
    Screen screen = session.Capture();
    shown = screen.Text(1);
    return shown.starts_with("lumapix-export: pictures 1 of 3, frames ");
  })) << shown;
  // The second picture's frame count is not known ahead: no total.
  EXPECT_EQ(shown.find(" of ", shown.find("frames")), std::string::npos) << shown;
  EXPECT_EQ(session.Capture().Text(0), "before");
  WriteFile(work.Path() + "/go", {});
  ASSERT_TRUE(WaitUntil([&] { return session.Capture().Text(1) == "status=0"; }))
      << session.Capture().Text(1);
  EXPECT_EQ(session.Capture().Text(2), "");
  EXPECT_TRUE(fs::exists(work.Path() + "/stdin-1.txt"));
  EXPECT_TRUE(fs::exists(work.Path() + "/b-0.txt"));

  Outcome quiet = Export(work.Path(), {"-f", "text", "-o", "%f-%d.x", "a.bin", "b.bin"});
  EXPECT_EQ(quiet.exitCode, 0);
  EXPECT_EQ(quiet.console, "") << "no progress line where standard error is no terminal";
}

}  // namespace
}  // namespace e2e
