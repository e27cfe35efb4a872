/*
 * Starts a program in a child process, gathers its output and collects its exit status. Either
 * start method sets pid_ and the two stream descriptors; Pump then appends what arrives to got_,
 * driven by WaitForConsole while a test interacts with the program and by Finish up to the end.
 * Finish resets pid_ once the child has been waited for, so the destructor kills only a run left
 * unfinished. An object serves one run, as got_ is not cleared by a start.
 */
#include "tests/e2e/program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>

namespace e2e {
namespace {

void MakePipe(int fds[2]) {
  // Close-on-exec keeps the pipes' original descriptors out of the program; the copies that dup2
  // makes on 1 and 2 do not carry the flag and survive.
  if (pipe2(fds, O_CLOEXEC) != 0) std::abort();
}

// One read; the stream is closed at its end (a pseudo-terminal ends with EIO).
void Drain(int& fd, std::string& into) {
  char buffer[65536];
  ssize_t got = read(fd, buffer, sizeof buffer);
  if (got > 0) {
    into.append(buffer, static_cast<std::size_t>(got));
    return;
  }
  // An interrupted read is no end of the stream: it stays open for the next poll.
  if (got < 0 && errno == EINTR) return;
  close(fd);
  // -1 marks the stream as ended; poll skips negative descriptors and the destructor does not
  // close it again.
  fd = -1;
}

}  // namespace

ProgramRun::~ProgramRun() {
  // The guard matters: kill with -1 would address every process the user may signal.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (int fd : {console_, report_, terminal_})
    if (fd >= 0) close(fd);
}

void ProgramRun::Exec(const std::vector<std::string>& args) const {
  std::vector<char*> argv{const_cast<char*>(binary_.c_str())};
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  // What the program sees of its terminal is the run's own, never the one the tests started from.
  setenv("LC_ALL", "C.UTF-8", 1);
  setenv("TERM", "xterm", 1);
  for (const char* name :
       {"COLORTERM", "XTERM_VERSION", "VTE_VERSION", "TERMINFO", "TERMINFO_DIRS"})
    unsetenv(name);
  // Applied after the defaults and in the order of the calls, so the last setting of a name wins.
  for (const auto& [name, value] : environment_) {
    if (value) setenv(name.c_str(), value->c_str(), 1);
    if (!value) unsetenv(name.c_str());
  }
  execv(binary_.c_str(), argv.data());
  // Reached only when execv fails. _exit leaves the exit handlers and stdio buffers copied from
  // the test process alone.
  _exit(126);
}

void ProgramRun::StartDetached(const std::string& dir, const std::vector<std::string>& args,
                               const std::function<void()>& inChild) {
  int out[2], err[2];
  MakePipe(out);
  MakePipe(err);
  pid_ = fork();
  if (pid_ == 0) {
    setsid();
    // Before `inChild`, so that `dir` is resolved before a chroot or a change of user.
    if (chdir(dir.c_str()) != 0) _exit(126);
    if (inChild) inChild();
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    Exec(args);
  }
  // The parent must drop its write ends, or the reads would never meet the end of the stream.
  close(out[1]);
  close(err[1]);
  report_ = out[0];
  console_ = err[0];
}

void ProgramRun::StartInTerminal(const std::string& dir, const std::vector<std::string>& args,
                                 const std::function<void()>& inChild) {
  int out[2];
  MakePipe(out);
  struct winsize size = {};
  size.ws_row = 25;
  size.ws_col = 80;
  pid_ = forkpty(&terminal_, nullptr, nullptr, &size);
  if (pid_ == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    // forkpty has put the terminal on 0, 1 and 2; only standard output moves to the pipe, so
    // standard error still counts as console.
    dup2(out[1], 1);
    if (inChild) inChild();
    Exec(args);
  }
  close(out[1]);
  report_ = out[0];
  // A duplicate, because Drain closes console_ at the end while terminal_ must stay open for
  // reading the modes after Finish.
  console_ = dup(terminal_);
}

bool ProgramRun::WaitForConsole(const std::function<bool(const std::string&)>& ready,
                                int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!ready(got_.console)) {
    if (Clock::now() >= deadline || !Pump(deadline)) return ready(got_.console);
  }
  return true;
}

void ProgramRun::Type(const std::string& bytes) {
  ASSERT_EQ(write(terminal_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// Call it only between a start and Finish, while pid_ names the child.
void ProgramRun::Signal(int signal) {
  kill(pid_, signal);
}

char ProgramRun::State() const {
  // "pid (comm) state ...": comm may hold blanks and parentheses, so read after the last ')'.
  std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::size_t close = text.rfind(')');
  // Skips the parenthesis and the blank: in "42 (a) b) S" the last ')' is at 8 and the state at
  // 10. A process that is gone gives empty text and so '?'.
  return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '?';
}

tcflag_t ProgramRun::TerminalLocalModes() const {
  return TerminalModes().c_lflag;
}

struct termios ProgramRun::TerminalModes() const {
  struct termios modes = {};
  tcgetattr(terminal_, &modes);
  return modes;
}

void ProgramRun::SetTerminalModes(const struct termios& modes) {
  ASSERT_EQ(tcsetattr(terminal_, TCSANOW, &modes), 0);
}

Outcome ProgramRun::Finish(int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // The streams are emptied before the wait, since a program blocked on a full pipe would never
  // exit.
  while (Clock::now() < deadline && Pump(deadline)) {
  }
  int status = 0;
  // The streams can end before the process does, so the exit is polled for against the same
  // deadline.
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (Clock::now() >= deadline) {
      ADD_FAILURE() << binary_ << " did not end within " << timeoutMs << " ms";
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  pid_ = -1;
  // Exit status 101 gives 101 and 0; death by SIGTERM gives -1 and 15.
  got_.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  got_.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return got_;
}

// Reads what the streams hold; false when both have ended.
bool ProgramRun::Pump(Clock::time_point deadline) {
  struct pollfd waits[2] = {{console_, POLLIN, 0}, {report_, POLLIN, 0}};
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  if (console_ < 0 && report_ < 0) return false;
  // A timeout or an interrupted poll also returns true, as the streams are still open; callers
  // watch the clock. The lower bound 0 matters because a negative timeout would wait without
  // limit.
  if (poll(waits, 2, std::max<int>(0, static_cast<int>(left.count()))) <= 0) return true;
  // Any event counts, not just POLLIN: a hang-up may come alone, and only Drain can then close the
  // stream.
  if (waits[0].revents != 0) Drain(console_, got_.console);
  if (waits[1].revents != 0) Drain(report_, got_.report);
  return console_ >= 0 || report_ >= 0;
}

long ReportedAddress(const std::string& report, int code) {
  char prefix[40];
  std::snprintf(prefix, sizeof prefix, "Runtime error %03d at ", code);
  std::smatch match;
  if (!std::regex_match(report, match,
                        std::regex(std::string(prefix) + "([0-9A-F]{4}):([0-9A-F]{4})\\.\r\n")))
    return -1;
  // "0001:0010" gives 1 << 16 | 16 = 65552.
  return std::stol(match[1], nullptr, 16) << 16 | std::stol(match[2], nullptr, 16);
}

}  // namespace e2e
