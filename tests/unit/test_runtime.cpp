#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <new>
#include <regex>
#include <string>

#include "common/console.h"
#include "common/runtime.h"
#include "platform/console_device.h"
#include "platform/process.h"
#include "tests/unit/sanitizers.h"

namespace {

struct ChildResult {
  int exitCode = -1;  // -1 when it did not exit normally
  int signal = 0;
  std::string output;  // what it wrote to descriptor 1
};

// Runs `body` in a child without a controlling terminal, its descriptor 1 a pipe to us; with
// `closeReader` the pipe is closed before the child writes, as by a reader that went away.
ChildResult RunChild(const std::function<void()>& body, bool closeReader = false) {
  int pipeFds[2];
  EXPECT_EQ(pipe(pipeFds), 0);
  if (closeReader) close(pipeFds[0]);
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    dup2(pipeFds[1], STDOUT_FILENO);
    if (!closeReader) close(pipeFds[0]);
    close(pipeFds[1]);
    body();
    _exit(99);
  }
  close(pipeFds[1]);
  ChildResult result;
  char buffer[256];
  ssize_t got;
  while (!closeReader && (got = read(pipeFds[0], buffer, sizeof buffer)) > 0)
    result.output.append(buffer, got);
  if (!closeReader) close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

char* ProgramArguments[] = {const_cast<char*>("prog"), nullptr};

// Starts the program as a fresh process would: a blank screen, the cursor at the top left.
void Start() {
  host::ResetVideoModel();
  StartProgram(1, ProgramArguments);
}

__attribute__((noinline)) void FailAtKnownPlace(std::uint16_t code) {
  PendingIoError = code;
  CheckIo();
}

TEST(FailureReport, ExactBytes) {
  const struct {
    std::uint8_t code;
    FailureLocationValue location;
    const char* text;
  } cases[] = {
      {5, {0x0001, 0x2ABC}, "Runtime error 005 at 0001:2ABC.\r\n"},
      {203, {0, 0x00FF}, "Runtime error 203 at 0000:00FF.\r\n"},
      {101, {0xFFFF, 0xFFFF}, "Runtime error 101 at FFFF:FFFF.\r\n"},
      {2, {0x0010, 0}, "Runtime error 002 at 0010:0000.\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFailureReport(c.code, c.location), c.text);
}

TEST(EndSteps, FatalCheckReportsOnDescriptorOneWithTheCode) {
  ChildResult child = RunChild([] {
    Start();
    FailAtKnownPlace(5);
  });
  EXPECT_EQ(child.exitCode, 5);
  std::smatch match;
  ASSERT_TRUE(std::regex_match(
      child.output, match, std::regex("Runtime error 005 at ([0-9A-F]{4}):([0-9A-F]{4})\\.\r\n")))
      << child.output;
  // addr2line resolves the place to the check in this file.
  std::string command = "addr2line -i -e /proc/" + std::to_string(getpid()) + "/exe 0x" +
                        match[1].str() + match[2].str() + " 2>/dev/null";
  FILE* resolver = popen(command.c_str(), "r");
  ASSERT_NE(resolver, nullptr);
  char line[512];
  std::string resolved;
  while (fgets(line, sizeof line, resolver) != nullptr) resolved += line;
  pclose(resolver);
  if (resolved.empty()) GTEST_SKIP() << "addr2line is not available";
  EXPECT_NE(resolved.find("test_runtime.cpp"), std::string::npos) << resolved;
}

TEST(EndSteps, ConsoleIsClosedBeforeTheReport) {
  // Without a terminal the console writes to standard error; here both go to one pipe, so the
  // order of the bytes is the order of the end steps.
  ChildResult child = RunChild([] {
    dup2(STDOUT_FILENO, STDERR_FILENO);
    Start();
    WriteToConsole("unfinished line");
    FailAtKnownPlace(5);
  });
  EXPECT_EQ(child.exitCode, 5);
  EXPECT_TRUE(std::regex_match(
      child.output,
      std::regex("unfinished line\\nRuntime error 005 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")))
      << child.output;
}

// Memory that the runtime cannot have is a code, never an exception that ends in terminate.
TEST(EndSteps, AllocationThatFailsEndsWithCode8) {
  if (AddressSanitizer) GTEST_SKIP() << "AddressSanitizer's allocator ends the process itself";
  ChildResult got = RunChild([] {
    Start();
    [[maybe_unused]] static void* volatile block = nullptr;
    block = ::operator new (std::size_t{1} << 50);
  });
  EXPECT_EQ(got.signal, 0);
  EXPECT_EQ(got.exitCode, 8);
  EXPECT_TRUE(std::regex_match(got.output,
                               std::regex("Runtime error 008 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")))
      << got.output;
}

TEST(EndSteps, ExitCodeKeepsTheLowEightBits) {
  ChildResult child = RunChild([] {
    Start();
    FailProgram(0x0105, reinterpret_cast<void*>(&FailAtKnownPlace));
  });
  EXPECT_EQ(child.exitCode, 5);
  EXPECT_EQ(child.output.substr(0, 17), "Runtime error 005");
}

TEST(EndSteps, NormalEndWritesNoReport) {
  ChildResult child = RunChild([] {
    Start();
    EndProgram(3);
  });
  EXPECT_EQ(child.exitCode, 3);
  EXPECT_EQ(child.output, "");
}

TEST(EndSteps, BreakPendingAtCloseTurnsAFailureIntoTheBreakEnd) {
  ChildResult child = RunChild([] {
    Start();
    BreakRequested = 1;
    FailAtKnownPlace(5);
  });
  EXPECT_EQ(child.exitCode, 255);
  EXPECT_EQ(child.output, "");
}

TEST(EndSteps, ConsoleWriteEndsOnBreak) {
  ChildResult child = RunChild([] {
    Start();
    BreakRequested = 1;
    WriteToConsole("text");
    _exit(42);  // not reached
  });
  EXPECT_EQ(child.exitCode, 255);
}

TEST(EndSteps, SystemBreakEndsWith255AndNoReport) {
  ChildResult child = RunChild([] {
    Start();
    kill(getpid(), SIGTERM);
    WriteToConsole("text");
    _exit(42);
  });
  EXPECT_EQ(child.exitCode, 255);
  EXPECT_EQ(child.output, "");
}

TEST(EndSteps, ReportToAClosedPipeIsNoDeath) {
  ChildResult child = RunChild(
      [] {
        Start();
        FailAtKnownPlace(6);
      },
      true);
  EXPECT_EQ(child.signal, 0);
  EXPECT_EQ(child.exitCode, 6);
}

TEST(EndSteps, ClosedStandardDescriptorsAreReopenedSoNoFileReceivesTheReport) {
  char path[] = "/tmp/runtime_fd_XXXXXX";
  int made = mkstemp(path);
  ASSERT_GE(made, 0);
  close(made);
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    close(0);
    close(1);
    close(2);
    Start();
    int file = open(path, O_WRONLY);
    if (file <= 2) _exit(50);
    FailAtKnownPlace(5);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 5);
  struct stat info;
  ASSERT_EQ(stat(path, &info), 0);
  EXPECT_EQ(info.st_size, 0);
  unlink(path);
}

TEST(IoError, TakeClearsThePendingCode) {
  PendingIoError = 4;
  EXPECT_EQ(TakeIoError(), 4);
  EXPECT_EQ(PendingIoError, 0);
  EXPECT_EQ(TakeIoError(), 0);
  CheckIo();  // no failure pending: returns
}

}  // namespace
