#pragma once
// Runs a piece of a test in a child process, for what must not touch the test process itself
// (resource limits, mount namespaces, ends of the program).
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

// Runs `body` in a child process and gives its exit code (-1 when it did not exit).
inline int ExitCodeInChild(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
