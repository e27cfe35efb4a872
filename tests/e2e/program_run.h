#pragma once
// One run of a program under test as a child process, without a terminal or in a pseudo-terminal
// of its own, its console and report read as they come.
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

inline constexpr int DefaultTimeoutMs = 30000;

struct Outcome {
  int exitCode = -1;    // the exit status; -1 when the program did not exit by itself
  int signal = 0;       // the signal that ended the program; 0 when it exited
  std::string console;  // what reached the terminal, or standard error with no terminal
  std::string report;   // standard output
};

class ProgramRun {
 public:
  explicit ProgramRun(std::string binary) : binary_(std::move(binary)) {}
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;
  ~ProgramRun();

  // Sets (nullopt: unsets) a variable of the program's environment, over the run's own: LC_ALL
  // C.UTF-8, TERM xterm, and no COLORTERM, XTERM_VERSION, VTE_VERSION, TERMINFO or TERMINFO_DIRS.
  void SetEnvironment(const std::string& name, std::optional<std::string> value) {
    environment_.emplace_back(name, std::move(value));
  }

  // No controlling terminal (a new session); standard input is /dev/null. The child works in
  // `dir`; `inChild` runs there just before the program starts (a chroot jail, a new user, say).
  void StartDetached(const std::string& dir, const std::vector<std::string>& args,
                     const std::function<void()>& inChild = {});
  // In a new 80x25 pseudo-terminal that is the controlling terminal; standard output apart.
  // `inChild` runs in the child just before the program starts.
  void StartInTerminal(const std::string& dir, const std::vector<std::string>& args,
                       const std::function<void()>& inChild = {});

  // Reads until `ready` holds for the console bytes so far; false at the end or the timeout.
  bool WaitForConsole(const std::function<bool(const std::string&)>& ready, int timeoutMs);
  // What has reached the console so far.
  const std::string& ConsoleSoFar() const { return got_.console; }
  // Types bytes at the pseudo-terminal.
  void Type(const std::string& bytes);
  void Signal(int signal);
  // The program's process id, while it runs (and until Finish has waited for it).
  pid_t Pid() const { return pid_; }
  // The process state as /proc shows it (R, S, T for stopped, ...); '?' when it cannot be read.
  char State() const;
  // The terminal's local modes as the program left them.
  tcflag_t TerminalLocalModes() const;
  // Sets the terminal's modes from outside, as a shell that takes the terminal back does.
  void SetTerminalModes(const struct termios& modes);
  struct termios TerminalModes() const;

  // Reads everything to the end and waits for the exit; a run past the timeout is killed.
  Outcome Finish(int timeoutMs = DefaultTimeoutMs);

 private:
  using Clock = std::chrono::steady_clock;
  [[noreturn]] void Exec(const std::vector<std::string>& args) const;
  bool Pump(Clock::time_point deadline);

  std::string binary_;
  pid_t pid_ = -1;
  int console_ = -1;
  int report_ = -1;
  int terminal_ = -1;  // the pseudo-terminal's master side
  Outcome got_;
  std::vector<std::pair<std::string, std::optional<std::string>>> environment_;
};

// The address a failure report names (SSSS:OOOO, its high and low 16 bits); -1 when `report`
// is no report line of `code`.
long ReportedAddress(const std::string& report, int code);

}  // namespace e2e
