#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <new>
#include <regex>
#include <string>

#include "common/console.h"
#include "common/runtime.h"
#include "host/dos_files.h"
#include "host/process.h"
#include "pure/video_memory.h"
#include "tests/unit/child_process.h"
#include "tests/unit/sanitizers.h"
#include "tests/unit/scratch_directory.h"

using namespace runtime;

namespace {

char* ProgramArguments[] = {const_cast<char*>("prog"), nullptr};
const MessageTable ProgramTexts = {"prog v.1.0.", {"help 1", "help 2", "help 3"}, "Usage:PROG"};

// Starts the program as a fresh process would: a blank screen, the cursor at the top left.
void Start() {
  host::ResetVideoModel();
  StartProgram(1, ProgramArguments, ProgramTexts);
}

__attribute__((noinline)) void FailAtKnownPlace(DosCode code) {
  PendingIoError = code;
  CheckIo();
}

// A function of this file, not inlined into the runner, whose check the report must name.
__attribute__((noinline)) int StartAndFailHere() {
  Start();
  FailAtKnownPlace(host::AccessDenied);
  return 99;
}

TEST(FailureReport, ExactBytes) {
  const struct {
    DosCode code;
    FailureLocationValue location;
    const char* text;
  } cases[] = {
      {host::AccessDenied, {0x0001, 0x2ABC}, "Runtime error 005 at 0001:2ABC.\r\n"},
      {host::BlockOutOfMemory, {0, 0x00FF}, "Runtime error 203 at 0000:00FF.\r\n"},
      {host::DiskFull, {0xFFFF, 0xFFFF}, "Runtime error 101 at FFFF:FFFF.\r\n"},
      {host::FileNotFound, {0x0010, 0}, "Runtime error 002 at 0010:0000.\r\n"},
      {DosCode{0x01CB}, {0x0010, 0}, "Runtime error 203 at 0010:0000.\r\n"},  // the low 8 bits
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFailureReport(c.code, c.location), c.text);
}

TEST(EndSteps, FatalCheckReportsOnDescriptorOneWithTheCode) {
  ChildResult child = RunChild(StartAndFailHere, ChildOutput::Captured);
  EXPECT_EQ(child.exitCode, 5);
  std::smatch match;
  ASSERT_TRUE(std::regex_match(
      child.output, match, std::regex("Runtime error 005 at ([0-9A-F]{4}):([0-9A-F]{4})\\.\r\n")))
      << child.output;
  // addr2line resolves the place to the check in this file, by the manual's recipe: one
  // subtracted keeps the address inside the call, which may be the last of its code.
  char address[24];
  std::snprintf(address, sizeof address, "0x%lX",
                std::stol(match[1].str() + match[2].str(), nullptr, 16) - 1);
  std::string command =
      "addr2line -i -e /proc/" + std::to_string(getpid()) + "/exe " + address + " 2>/dev/null";
  FILE* resolver = popen(command.c_str(), "r");
  ASSERT_NE(resolver, nullptr);
  char line[512];
  std::string resolved;
  while (fgets(line, sizeof line, resolver) != nullptr) resolved += line;
  pclose(resolver);
  if (resolved.empty()) GTEST_SKIP() << "addr2line is not available";
  EXPECT_NE(resolved.find("test_runtime.cpp"), std::string::npos) << resolved;
}

// Memory that the runtime cannot have is a code, never an exception that ends in terminate.
TEST(EndSteps, AllocationThatFailsEndsWithCode8) {
  if (AddressSanitizer) GTEST_SKIP() << "AddressSanitizer's allocator ends the process itself";
  ChildResult got = RunChild(
      []() -> int {
        Start();
        [[maybe_unused]] static void* volatile block = nullptr;
        block = ::operator new (std::size_t{1} << 50);
        return 99;
      },
      ChildOutput::Captured);
  EXPECT_EQ(got.signal, 0);
  EXPECT_EQ(got.exitCode, 8);
  EXPECT_TRUE(std::regex_match(got.output,
                               std::regex("Runtime error 008 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")))
      << got.output;
}

// Each end: what the child does, how its descriptor 1 is kept, and what the end steps give.
TEST(EndSteps, EachEndItsCodeAndReport) {
  const std::string report = "Runtime error %s at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n";
  auto reportOf = [&](const char* code) { return report.substr(0, 14) + code + report.substr(16); };
  struct Case {
    const char* name;
    std::function<int()> body;
    ChildOutput output;
    int exitCode;
    std::string pattern;  // of what reaches descriptor 1
  };
  const Case cases[] = {
      // Without a terminal the console writes to standard error; here both go to one pipe, so
      // the order of the bytes is the order of the end steps.
      {"the console is closed before the report",
       [] {
         dup2(STDOUT_FILENO, STDERR_FILENO);
         Start();
         WriteToConsole("unfinished line");
         FailAtKnownPlace(host::AccessDenied);
         return 99;
       },
       ChildOutput::Captured, 5, "unfinished line\\n" + reportOf("005")},
      {"the exit code keeps the low eight bits",
       []() -> int {
         Start();
         FailProgram(DosCode{0x0105}, reinterpret_cast<void*>(&FailAtKnownPlace));
       },
       ChildOutput::Captured, 5, reportOf("005")},
      {"a normal end writes no report",
       []() -> int {
         Start();
         EndProgram(DosCode{3});
       },
       ChildOutput::Captured, 3, ""},
      {"a break pending at the close turns a failure into the break's end",
       [] {
         Start();
         BreakRequested = 1;
         FailAtKnownPlace(host::AccessDenied);
         return 99;
       },
       ChildOutput::Captured, 255, ""},
      {"a console write ends on a break",
       [] {
         Start();
         BreakRequested = 1;
         WriteToConsole("text");
         return 42;  // not reached
       },
       ChildOutput::Captured, 255, ""},
      {"the system's break ends with 255 and no report",
       [] {
         Start();
         kill(getpid(), SIGTERM);
         WriteToConsole("text");
         return 42;
       },
       ChildOutput::Captured, 255, ""},
      // With every descriptor in use the console's terminal cannot be opened: code 4, too many
      // open files, with the report, and nothing runs after the start.
      {"a console that cannot be set up fails the start",
       [] {
         struct rlimit limit = {32, 32};
         setrlimit(RLIMIT_NOFILE, &limit);
         while (open("/dev/null", O_RDONLY) >= 0) {
         }
         Start();
         return 42;
       },
       ChildOutput::Captured, 4, reportOf("004")},
      {"a report to a closed pipe is no death",
       [] {
         Start();
         FailAtKnownPlace(host::InvalidHandle);
         return 99;
       },
       ChildOutput::ReaderClosed, 6, ""},
  };
  for (const Case& c : cases) {
    ChildResult child = RunChild(c.body, c.output);
    EXPECT_EQ(child.signal, 0) << c.name;
    EXPECT_EQ(child.exitCode, c.exitCode) << c.name;
    EXPECT_TRUE(std::regex_match(child.output, std::regex(c.pattern)))
        << c.name << ": " << child.output;
  }
}

// What the end writes out of the layer's buffers meets a file-size limit or a FIFO whose reader
// left: a failed write that the end ignores, never a death by SIGXFSZ or SIGPIPE, and the exit
// code stays. 100,096 bytes are handed to the layer in text-buffer pieces: 65,536 reach the file
// at once, the other 34,560 only at the end.
constexpr std::size_t HandedBytes = 100096;

// Hands HandedBytes to `name`, created or (a FIFO) opened, in 128-byte writes; false on a failure.
bool HandBytesTo(const std::string& name) {
  host::DosHandle handle = host::NoHandle;
  if (host::DosOpenForAppend(name, handle) != host::NoError &&
      host::DosCreate(name, handle) != host::NoError)
    return false;
  const std::string piece(128, 'x');
  for (std::size_t done = 0; done < HandedBytes; done += piece.size())
    if (host::DosWrite(handle, piece.data(), piece.size()) != host::NoError) return false;
  return true;
}

class EndWriteOut : public ScratchDirectory {};

TEST_F(EndWriteOut, MeetsNoSignalAndKeepsTheExitCode) {
  const std::string out = Path("out.txt"), fifo = Path("out.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  struct Case {
    const char* name;
    std::function<int()> body;
    int exitCode;
    off_t kept;  // the bytes in out.txt; -1 where it is not the destination
  };
  auto limitAt = [](rlim_t bytes) {
    struct rlimit limit = {bytes, bytes};
    return setrlimit(RLIMIT_FSIZE, &limit) == 0;
  };
  const Case cases[] = {
      {"a file-size limit met at the end",
       [&]() -> int {
         Start();
         if (!limitAt(80000) || !HandBytesTo(out)) return 90;
         EndProgram(ExitDone);
       },
       0, 80000},
      {"a file-size limit and a pending break",
       [&]() -> int {
         Start();
         if (!limitAt(80000) || !HandBytesTo(out)) return 90;
         BreakRequested = 1;
         EndProgram(ExitDone);
       },
       255, 80000},
      {"a file-size limit after a failure's report",
       [&]() -> int {
         Start();
         if (!limitAt(70000) || !HandBytesTo(out)) return 90;
         FailAtKnownPlace(host::AccessDenied);
         return 99;
       },
       5, 70000},
      {"a FIFO whose reader left",
       [&]() -> int {
         Start();
         int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
         if (reader < 0 || !HandBytesTo(fifo)) return 90;
         close(reader);
         EndProgram(ExitDone);
       },
       0, -1},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(out);
    ChildResult child = RunChild(c.body, ChildOutput::Captured);
    EXPECT_EQ(child.signal, 0) << c.name;
    EXPECT_EQ(child.exitCode, c.exitCode) << c.name;
    if (c.kept >= 0) {
      EXPECT_EQ(std::filesystem::file_size(out), static_cast<std::uintmax_t>(c.kept)) << c.name;
    }
  }
}

// The break check counted, with the break it finds taken away.
int BreakChecks = 0;
void CountBreakCheck() {
  ++BreakChecks;
  BreakRequested = 0;
}

// Three writes without a break and one with a break pending: the check follows each, or only
// the one with the break.
TEST(BreakCheck, FollowsEachWriteOrOnlyThoseWithABreakPending) {
  for (auto [runs, expected] :
       {std::pair{BreakCheckRuns::AfterEach, 4}, std::pair{BreakCheckRuns::WhenPending, 1}}) {
    ChildResult child = RunChild(
        [runs = runs] {
          dup2(open("/dev/null", O_WRONLY), STDERR_FILENO);
          if (InitConsole(CountBreakCheck, runs) != host::NoError) return 100;
          for (int i = 0; i < 3; ++i) WriteIntegerAndTextToConsole(7, "% completed.");
          BreakRequested = 1;
          WriteToConsole("text");
          CloseConsole();
          return BreakChecks;
        },
        ChildOutput::Captured);
    EXPECT_EQ(child.exitCode, expected);
  }
}

TEST(EndSteps, ClosedStandardDescriptorsAreReopenedSoNoFileReceivesTheReport) {
  char path[] = "/tmp/runtime_fd_XXXXXX";
  int made = mkstemp(path);
  ASSERT_GE(made, 0);
  close(made);
  int code = RunChild([&] {
               setsid();
               close(0);
               close(1);
               close(2);
               Start();
               int file = open(path, O_WRONLY);
               if (file <= 2) return 50;
               FailAtKnownPlace(host::AccessDenied);
               return 99;
             }).exitCode;
  EXPECT_EQ(code, 5);
  struct stat info;
  ASSERT_EQ(stat(path, &info), 0);
  EXPECT_EQ(info.st_size, 0);
  unlink(path);
}

TEST(IoError, TakeClearsThePendingCode) {
  PendingIoError = host::TooManyOpenFiles;
  EXPECT_EQ(TakeIoError(), 4);
  EXPECT_EQ(PendingIoError, 0);
  EXPECT_EQ(TakeIoError(), 0);
  CheckIo();  // no failure pending: returns
}

}  // namespace
