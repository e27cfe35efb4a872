#pragma once
// Runs a piece of a test in a child process, for what must not touch the test process itself
// (resource limits, mount namespaces, ends of the program).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

struct ChildResult {
  int exitCode = -1;   // -1 when it did not exit normally
  int signal = 0;      // the signal that ended it, or 0
  std::string output;  // what it wrote to descriptor 1, when captured
};

enum class ChildOutput {
  Inherited,     // the test's own descriptors
  Captured,      // a session of its own (no controlling terminal), descriptor 1 a pipe to us
  ReaderClosed,  // as Captured, with the pipe's reader gone before the child writes
};

// Runs `body` in a child process; what it returns is the child's exit code.
inline ChildResult RunChild(const std::function<int()>& body,
                            ChildOutput output = ChildOutput::Inherited) {
  bool capture = output != ChildOutput::Inherited;
  bool closeReader = output == ChildOutput::ReaderClosed;
  int pipeFds[2] = {-1, -1};
  if (capture) {
    EXPECT_EQ(pipe(pipeFds), 0);
  }
  if (closeReader) close(pipeFds[0]);
  pid_t pid = fork();
  if (pid == 0) {
    if (capture) {
      setsid();
      dup2(pipeFds[1], STDOUT_FILENO);
      if (!closeReader) close(pipeFds[0]);
      close(pipeFds[1]);
    }
    _exit(body());
  }
  ChildResult result;
  if (capture) {
    close(pipeFds[1]);
    char buffer[256];
    ssize_t got;
    while (!closeReader && (got = read(pipeFds[0], buffer, sizeof buffer)) > 0)
      result.output.append(buffer, static_cast<std::size_t>(got));
    if (!closeReader) close(pipeFds[0]);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}
