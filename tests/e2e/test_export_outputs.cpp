// Where lumapix-export's output lands, checked against the shell's own ">": the same files made
// twice, the export written to one set by -o and to the other by "cat > NAME", run as root and
// as an unprivileged user; then descriptors, the input itself, signals and pipes.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/frames.h"
#include "tests/e2e/program_run.h"
#include "tests/other_user.h"
#include "tests/temp_directory.h"

namespace fs = std::filesystem;

namespace e2e {
namespace {

// A shell that runs `script` in `dir` with umask 027, as the unprivileged user when asked;
// $E is the exporter.
Outcome Shell(const std::string& dir, const std::string& script, bool unprivileged,
              const std::string& exporter = LUMAPIX_EXPORT_BIN,
              const std::function<void()>& inChild = {}) {
  ProgramRun run("/bin/sh");
  // The script reaches the exporter as $E, so a caller can pass the path of a copy without
  // changing the script.
  run.SetEnvironment("E", exporter);
  // A sibling of `dir`: for root/a and root/b both it is root/tmp, so a temporary file left there
  // stays out of a Snapshot of either directory and has to be looked for separately.
  run.SetEnvironment("TMPDIR", fs::path(dir).parent_path() / "tmp");
  run.StartDetached(dir, {"-c", "umask 027; " + script}, [unprivileged, inChild] {
    // Exit 125 keeps a failed switch of user from running the script as root, which would pass for
    // an unprivileged result.
    if (unprivileged && !BecomeUnprivileged()) _exit(125);
    if (inChild) inChild();
  });
  return run.Finish(60000);
}

// Each name under `dir` with what ">" can change about it: type, mode, owner, group, links and
// content (or a link's target).
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    struct stat info {};
    // lstat, not stat: a symlink must be recorded as itself, and a dangling one has no target to
    // describe.
    lstat(entry.path().c_str(), &info);
    // st_mode carries the file type as well as the permission bits. The link count shows a hard
    // link that was cut: replacing one of two names takes the other from 2 links to 1.
    std::string what = std::to_string(info.st_mode) + " " + std::to_string(info.st_uid) + ":" +
                       std::to_string(info.st_gid) + " links " + std::to_string(info.st_nlink);
    if (S_ISLNK(info.st_mode)) what += " -> " + fs::read_symlink(entry.path()).string();
    // Regular files alone are read; opening a FIFO here would wait for a writer.
    if (S_ISREG(info.st_mode)) what += " " + ReadFile(entry.path());
    // Keys are relative to `dir`, so that the snapshots of two directories holding the same files
    // compare equal.
    files[entry.path().lexically_relative(dir)] = what;
  }
  return files;
}

enum class User { Root, Unprivileged };

struct TargetCase {
  const char* name;
  const char* setup;  // run as root in each copy; $U and $G are the user's ids
  std::string target = "out.ans";
  bool rootRefuses = false;  // a file without write bits, which ">" as root would write
};

// GoogleTest calls this to show the parameter in its messages, in place of a dump of the struct's
// bytes.
void PrintTo(const TargetCase& c, std::ostream* os) {
  *os << c.name;
}

// Left-out fields take the defaults above. The last row's name is 251 + 4 = 255 bytes, the longest
// Linux file systems commonly allow, so a temporary name made by adding to it would not fit.
const TargetCase TargetCases[] = {
    {"NewFile", ""},
    {"OwnFile", "echo old > out.ans; chmod 640 out.ans; chown $U:$G out.ans"},
    {"OwnFileWithoutWriteBits", "echo old > out.ans; chmod 444 out.ans; chown $U:$G out.ans",
     "out.ans", true},
    {"OthersFileWritable", "echo old > out.ans; chmod 666 out.ans; chown 4321:4321 out.ans"},
    {"OthersFileReadOnly", "echo old > out.ans; chmod 644 out.ans; chown 4321:4321 out.ans"},
    {"OwnFileOfAForeignGroup", "echo old > out.ans; chmod 664 out.ans; chown $U:4321 out.ans"},
    {"HardLinked", "echo old > out.ans; chown $U:$G out.ans; ln out.ans other.ans"},
    {"InADirectoryNotWritable", "echo old > out.ans; chown $U:$G out.ans; chmod 555 ."},
    {"NewInADirectoryNotWritable", "chmod 555 ."},
    {"SymlinkToAFile", "echo old > real.ans; chown $U:$G real.ans; ln -s real.ans out.ans"},
    {"DanglingSymlink", "ln -s made.ans out.ans"},
    {"DanglingSymlinkRelativeToItsDirectory",
     "mkdir sub; chown $U:$G sub; ln -s ../made.ans sub/link", "sub/link"},
    {"Directory", "mkdir out.ans"},
    {"NameOf255Bytes", "", std::string(251, 'n') + ".ans"},
};

class ExporterTargetTest : public testing::TestWithParam<std::tuple<TargetCase, User>> {};

// Directories a and b get the same setup; the shell writes into b and the exporter into a. The
// shell's exit code then decides which half is checked: equal snapshots where it could write, or a
// refusal that leaves a as it was.
TEST_P(ExporterTargetTest, LeavesWhatTheShellsRedirectionLeaves) {
  const auto& [c, user] = GetParam();
  const bool unprivileged = user == User::Unprivileged;
  if (unprivileged && geteuid() != 0) GTEST_SKIP() << "only root can run as another user";
  TempDirectory work;
  const std::string root = work.Path();
  // The other user has to pass through this directory to reach its copy of the exporter, the
  // picture and the targets.
  chmod(root.c_str(), 0755);
  std::string exporter = LUMAPIX_EXPORT_BIN;
  if (unprivileged) {
    fs::create_directory(root + "/bin");
    exporter = UnprivilegedCopyOf(LUMAPIX_EXPORT_BIN, root + "/bin");
    if (exporter.empty()) GTEST_SKIP() << "user " << UnprivilegedUser << " cannot reach " << root;
  }
  fs::create_directory(root + "/tmp");
  // Writable by everyone with the sticky bit, like /tmp, so that either user could put temporary
  // files here.
  chmod((root + "/tmp").c_str(), 01777);
  const uid_t uid = unprivileged ? UnprivilegedUser : geteuid();
  const gid_t gid = unprivileged ? UnprivilegedUser : getegid();
  WriteFile(root + "/pic.bin", MakeFrame(1));
  // Umask 027 would leave this file at mode 640, which the unprivileged "cat ../expected" could
  // not read; hence the chmod. The export under test is given -f ansi and no --colours, and must
  // still produce these same bytes.
  Outcome expected =
      Shell(root, "\"$E\" --colours=24bit pic.bin > expected; chmod 644 expected", false);
  ASSERT_EQ(expected.exitCode, 0) << expected.console;
  for (const char* copy : {"/a", "/b"}) {
    const std::string dir = root + copy;
    fs::create_directory(dir);
    // The owner is set before the setup script runs, since some rows then take the directory's
    // write bits away with "chmod 555 .".
    ASSERT_EQ(chown(dir.c_str(), uid, gid), 0);
    const std::string ids = "U=" + std::to_string(uid) + " G=" + std::to_string(gid) + "; ";
    Outcome setup = Shell(dir, ids + c.setup, false);
    if (setup.exitCode != 0) GTEST_SKIP() << "cannot set up: " << setup.console;
  }
  const std::string a = root + "/a", b = root + "/b";
  // Taken after the setup, so it is the state that a refused export must leave.
  const auto before = Snapshot(a);
  Outcome shell = Shell(b, "cat ../expected > " + Quote(c.target), unprivileged);
  Outcome got =
      Shell(a, "exec \"$E\" -f ansi -o " + Quote(c.target) + " ../pic.bin", unprivileged, exporter);
  // Root's ">" ignores missing write bits. For OwnFileWithoutWriteBits as root the shell exits 0,
  // yet rootRefuses makes this false and a refusal is expected; as the unprivileged user the shell
  // itself fails on mode 444, with the same result.
  const bool writes = shell.exitCode == 0 && !(c.rootRefuses && !unprivileged);
  if (writes) {
    EXPECT_EQ(got.exitCode, 0) << got.console;
    EXPECT_EQ(got.console, "");
    EXPECT_EQ(Snapshot(a), Snapshot(b));
  } else {
    // One line naming the output, the files as they were, nothing left behind.
    EXPECT_EQ(got.exitCode, 2);
    // rfind from position 0 can match only at the start, so this tests a prefix.
    EXPECT_EQ(got.console.rfind("lumapix-export: " + c.target + ": ", 0), 0u) << got.console;
    EXPECT_EQ(std::count(got.console.begin(), got.console.end(), '\n'), 1) << got.console;
    EXPECT_EQ(Snapshot(a), before);
  }
  EXPECT_TRUE(fs::is_empty(root + "/tmp"));
}

// Each row runs once per user: 14 targets by 2 users are 28 tests, named like NewFileAsRoot and
// NewFileAsNobody.
INSTANTIATE_TEST_SUITE_P(Rows, ExporterTargetTest,
                         testing::Combine(testing::ValuesIn(TargetCases),
                                          testing::Values(User::Root, User::Unprivileged)),
                         [](const testing::TestParamInfo<std::tuple<TargetCase, User>>& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == User::Root ? "AsRoot" : "AsNobody");
                         });

// ---- Written where they are: descriptors, FIFOs, devices ----------------------------------

struct InPlaceCase {
  const char* name;
  const char* script;  // writes log; $E is the exporter, expected its output to standard output
  const char* log;     // log's content, with @ standing for the export
};

void PrintTo(const InPlaceCase& c, std::ostream* os) {
  *os << c.name;
}

class ExporterInPlaceTest : public testing::TestWithParam<InPlaceCase> {};

TEST_P(ExporterInPlaceTest, WritesThroughWhatIsOpen) {
  const InPlaceCase& c = GetParam();
  TempDirectory work;
  WriteFile(work.Path() + "/pic.bin", MakeFrame(2));
  Outcome expected = Shell(work.Path(), "\"$E\" --colours=24bit pic.bin > expected", false);
  ASSERT_EQ(expected.exitCode, 0);
  // The "old" line tells appending from truncating: it must survive where the script uses ">>" and
  // be gone where the shell's own ">" emptied the log.
  Outcome got = Shell(work.Path(), std::string("echo old > log; ") + c.script, false);
  EXPECT_EQ(got.exitCode, 0) << got.console;
  std::string want = c.log;
  // Each row's log needs its one @, as replace throws when find returns npos. In
  // "old\nhead\n@foot\n" it stands at index 9, and the export goes in between head and foot.
  want.replace(want.find('@'), 1, ReadFile(work.Path() + "/expected"));
  EXPECT_EQ(ReadFile(work.Path() + "/log"), want);
  // Catches a hidden temporary file left beside the output.
  for (const auto& [name, what] : Snapshot(work.Path())) EXPECT_NE(name[0], '.') << name;
}

// In the Fifo row the reader runs in the background: s keeps the exporter's exit code, and wait
// lets cat finish the log before it is compared.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExporterInPlaceTest,
    testing::Values(
        InPlaceCase{"DevStdoutAppended",
                    "{ echo head; \"$E\" -o /dev/stdout pic.bin; echo foot; } >> log",
                    "old\nhead\n@foot\n"},
        InPlaceCase{"DevStderrAppended", "\"$E\" -o /dev/stderr pic.bin 2>> log", "old\n@"},
        InPlaceCase{"DevFdAppended", "\"$E\" -o /dev/fd/3 pic.bin 3>> log", "old\n@"},
        InPlaceCase{"ProcSelfFd", "\"$E\" -o /proc/self/fd/1 pic.bin >> log", "old\n@"},
        InPlaceCase{"LinkToDevStdout", "ln -s /dev/stdout out; \"$E\" -o out pic.bin >> log",
                    "old\n@"},
        InPlaceCase{"TruncatedByTheShell", "\"$E\" -o /dev/stdout pic.bin > log", "@"},
        InPlaceCase{"Fifo",
                    "mkfifo f; cat f >> log & \"$E\" -o f pic.bin; s=$?; wait; rm f; exit $s",
                    "old\n@"}),
    [](const testing::TestParamInfo<InPlaceCase>& info) { return info.param.name; });

// ---- The input picture is never an output -------------------------------------------------

TEST(ExporterOutput, RefusesThePictureItselfThroughAnyName) {
  // Each pair is a script and the name its message must use. Hard links, symlinks and descriptors
  // reach the same file under other names, so comparing names would not find them; in the last row
  // the picture is known only as standard input.
  const std::pair<const char*, const char*> cases[] = {
      {"\"$E\" -o pic.txt pic.txt", "pic.txt"},
      {"ln pic.txt hard.txt; \"$E\" -o hard.txt pic.txt", "hard.txt"},
      {"ln -s pic.txt link.ans; \"$E\" -o link.ans -f ansi pic.txt", "link.ans"},
      {"\"$E\" -o /dev/stdout pic.txt >> pic.txt", "/dev/stdout"},
      {"\"$E\" -n all pic.txt >> pic.txt", "standard output"},
      {"\"$E\" -o pic.txt - < pic.txt", "pic.txt"},
  };
  for (const auto& [script, name] : cases) {
    TempDirectory work;
    const Bytes picture = MakeFrame(3);
    WriteFile(work.Path() + "/pic.txt", picture);
    Outcome got = Shell(work.Path(), script, false);
    EXPECT_EQ(got.exitCode, 2) << script;
    EXPECT_EQ(got.console, std::string("lumapix-export: ") + name +
                               ": is a picture being read; not overwritten\n")
        << script;
    // The scripts redirect with ">>", which does not truncate, so the picture is still whole when
    // the exporter starts and must stay so.
    EXPECT_EQ(ReadFile(work.Path() + "/pic.txt"), std::string(picture.begin(), picture.end()))
        << script;
  }
}

// ---- Signals ----------------------------------------------------------------------------

struct SignalCase {
  const char* name;
  int signal;
  const char* setup;  // the target as it was
};

void PrintTo(const SignalCase& c, std::ostream* os) {
  *os << c.name;
}

class ExporterSignalTest : public testing::TestWithParam<SignalCase> {};

// The picture comes through a pipe that the test holds open, so that the signal arrives while
// the export is under way, its output part written.
TEST_P(ExporterSignalTest, EndsByTheSignalLeavingNothingBehind) {
  const SignalCase& c = GetParam();
  TempDirectory work;
  const std::string dir = work.Path() + "/out";
  fs::create_directories(dir);
  fs::create_directories(work.Path() + "/tmp");
  ASSERT_EQ(Shell(dir, c.setup, false).exitCode, 0);
  const auto before = Snapshot(dir);
  int feed[2];
  ASSERT_EQ(pipe(feed), 0);
  // Shell() is no use here, as it waits for the end; this run has to be signalled while it is
  // alive.
  ProgramRun run("/bin/sh");
  run.SetEnvironment("TMPDIR", work.Path() + "/tmp");
  // With exec the exporter takes the shell's place, so the signal reaches it directly and the
  // reported end is its own.
  run.StartDetached(dir, {"-c", "exec \"$0\" -n all -o out.ans - <&3", LUMAPIX_EXPORT_BIN}, [&] {
    dup2(feed[0], 3);
    // A write end kept open in the child would hold off the end of input even after the test
    // closes its own.
    close(feed[1]);
  });
  close(feed[0]);
  const Bytes frame = MakeFrame(4);
  // 400 frames of 4000 bytes are 1,600,000 bytes, far more than a Linux pipe's usual 64 KiB. The
  // last write can return only once the exporter has read most of them, so it is well under way
  // when signalled.
  for (int k = 0; k < 400; ++k)
    ASSERT_EQ(write(feed[1], frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
  run.Signal(c.signal);
  Outcome got = run.Finish();
  // Closed only after the run has ended: an earlier end of input could let the export finish
  // normally instead of by the signal.
  close(feed[1]);
  EXPECT_EQ(got.signal, c.signal) << got.console;
  EXPECT_EQ(got.console, "");
  EXPECT_EQ(Snapshot(dir), before);
  EXPECT_TRUE(fs::is_empty(work.Path() + "/tmp"));
}

// The InPlace rows give out.ans a second name, b, so the snapshot also shows whether the link
// between them and the content under both names survived.
INSTANTIATE_TEST_SUITE_P(
    Signals, ExporterSignalTest,
    testing::Values(SignalCase{"InterruptNewFile", SIGINT, ""},
                    SignalCase{"TerminateReplacing", SIGTERM, "echo old > out.ans"},
                    SignalCase{"HangUpReplacing", SIGHUP, "echo old > out.ans"},
                    SignalCase{"InterruptInPlace", SIGINT, "echo old > out.ans; ln out.ans b"},
                    SignalCase{"TerminateInPlace", SIGTERM, "echo old > out.ans; ln out.ans b"}),
    [](const testing::TestParamInfo<SignalCase>& info) { return info.param.name; });

TEST(ExporterOutput, AnEndlessStreamEndsWhenItsReaderLeaves) {
  TempDirectory work;
  // Runs in the child before the shell: descriptor 3 becomes the write end of a pipe whose read
  // end is already closed, so the first write to it finds no reader.
  auto closedPipe = [] {
    int out[2];
    if (pipe(out) != 0) _exit(125);
    close(out[0]);
    dup2(out[1], 3);
  };
  const std::string script = "exec \"$E\" -n all /dev/zero >&3";
  Outcome got = Shell(work.Path(), script, false, LUMAPIX_EXPORT_BIN, closedPipe);
  EXPECT_EQ(got.signal, SIGPIPE);
  EXPECT_EQ(got.console, "");
  // With SIGPIPE ignored, as by some parents, the failed write is the message.
  got = Shell(work.Path(), script, false, LUMAPIX_EXPORT_BIN, [&] {
    // An ignored signal stays ignored across exec, so the exporter's write fails with EPIPE
    // instead of ending the process.
    signal(SIGPIPE, SIG_IGN);
    closedPipe();
  });
  EXPECT_EQ(got.exitCode, 2);
  EXPECT_EQ(got.console, "lumapix-export: standard output: Broken pipe\n");
}

}  // namespace
}  // namespace e2e
