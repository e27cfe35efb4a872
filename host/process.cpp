#include "host/process.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>
#include <unwind.h>

#include <cerrno>
#include <cstring>
#include <span>

#include "host/dos_files.h"
#include "host/runtime_hooks.h"
#include "host/signal_table.h"

extern char** environ;

namespace host {
namespace {

constexpr std::size_t CrashRestoreCapacity = 256;
// One row a signal whose default action ends the process (all but SIGKILL, which cannot be
// caught), plus the two ignored ones. The real-time signals' range is the system's, at run time.
constexpr std::size_t SystemSignalCapacity = 96;

// What the process holds for the runtime: its one owner is `Process`.
struct ProcessState {
  int ArgumentTotal = 0;
  char** ArgumentVector = nullptr;

  volatile sig_atomic_t SystemBreakArrived = 0;

  bool HandlersInstalled = false;
  SignalSetting SystemSignals[SystemSignalCapacity] = {};
  std::size_t SystemSignalCount = 0;
  // What the report's write ignores: the signals of a write that cannot be made.
  SignalSetting ReportWriteSignals[2] = {
      {SIGPIPE, SIG_IGN},
      {SIGXFSZ, SIG_IGN},
  };

  // What a crash must put back on the terminal; written by the console, read in the handler.
  char CrashRestoreBytes[CrashRestoreCapacity] = {};
  volatile sig_atomic_t CrashRestoreLength = 0;
  volatile sig_atomic_t CrashTerminalFd = -1;
  struct termios CrashTermios = {};
};

ProcessState Process;

void RecordSystemBreak(int) {
  Process.SystemBreakArrived = 1;
}

// Gives the terminal back as it was, with nothing but what the console set aside.
void RestoreCrashTerminal() {
  int fd = Process.CrashTerminalFd;
  if (fd >= 0) {
    ssize_t ignored =
        write(fd, Process.CrashRestoreBytes, static_cast<std::size_t>(Process.CrashRestoreLength));
    (void)ignored;
    tcsetattr(fd, TCSANOW, &Process.CrashTermios);
  }
}

// A crash, or another signal whose default action ends the process, gives the terminal back as
// it was, then dies as the signal would have it.
void RestoreTerminalAndDie(int signal) {
  RestoreCrashTerminal();
  SetSignalHandler(signal, SIG_DFL);
  raise(signal);
}

// The rows of the system's table, by what each signal does here. The system's break records; a
// signal the caller ignored (nohup's SIGHUP) stays ignored.
SignalSetting SystemBreakRow(int signal) {
  return {signal, RecordSystemBreak, false, true};
}
// A fault of the program itself restores the terminal once, then dies, whatever the caller set.
SignalSetting CrashRow(int signal) {
  return {signal, RestoreTerminalAndDie, true, false};
}
// Any other signal that would end the process restores the terminal first; one the caller
// ignored stays ignored.
SignalSetting EndingRow(int signal) {
  return {signal, RestoreTerminalAndDie, true, true};
}
// A closed pipe or a file-size limit is a failure code of the write, not a death.
SignalSetting IgnoredRow(int signal) {
  return {signal, SIG_IGN};
}

void AddSystemSignal(SignalSetting row) {
  if (Process.SystemSignalCount < SystemSignalCapacity)
    Process.SystemSignals[Process.SystemSignalCount++] = row;
}

void MakeSystemSignalTable() {
  Process.SystemSignalCount = 0;
  for (int signal : {SIGTERM, SIGHUP, SIGQUIT}) AddSystemSignal(SystemBreakRow(signal));
  for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS})
    AddSystemSignal(CrashRow(signal));
  for (int signal : {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU})
    AddSystemSignal(EndingRow(signal));
#if defined(SIGPOLL)
  AddSystemSignal(EndingRow(SIGPOLL));  // where it exists it ends the process (SIGIO may not)
#endif
#if defined(SIGSTKFLT)
  AddSystemSignal(EndingRow(SIGSTKFLT));
#endif
#if defined(SIGPWR)
  AddSystemSignal(EndingRow(SIGPWR));
#endif
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) AddSystemSignal(EndingRow(signal));
#endif
  for (int signal : {SIGPIPE, SIGXFSZ}) AddSystemSignal(IgnoredRow(signal));
}

std::span<SignalSetting> SystemSignalTable() {
  return {Process.SystemSignals, Process.SystemSignalCount};
}

}  // namespace

void SetCommandLine(int argc, char** argv) {
  Process.ArgumentTotal = argc > 1 ? argc - 1 : 0;
  Process.ArgumentVector = argv;
}

int CommandLineCount() {
  return Process.ArgumentTotal;
}

const char* CommandLineEntry(int n) {
  return n >= 1 && n <= Process.ArgumentTotal ? Process.ArgumentVector[n] : "";
}

const char* const* EnvironmentBlock() {
  static const char* const Empty[] = {nullptr};
  return environ != nullptr ? environ : Empty;
}

void ReopenClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

void InstallSystemHandlers() {
  MakeSystemSignalTable();
  InstallSignalTable(SystemSignalTable());
  Process.HandlersInstalled = true;
}

void RestoreSystemHandlers() {
  if (!Process.HandlersInstalled) return;
  RestoreSignalTable(SystemSignalTable());
  Process.HandlersInstalled = false;
}

bool SystemBreakPending() {
  return Process.SystemBreakArrived != 0;
}

void PollSystemBreak() {
  void (*systemBreak)() = RegisteredRuntimeHooks().systemBreak;
  if (Process.SystemBreakArrived == 0 || systemBreak == nullptr) return;
  Process.SystemBreakArrived = 0;
  systemBreak();
}

void SetCrashRestore(int terminalFd, std::string_view restoreBytes, const void* savedTermios) {
  Process.CrashTerminalFd = -1;
  std::size_t length =
      restoreBytes.size() < CrashRestoreCapacity ? restoreBytes.size() : CrashRestoreCapacity;
  std::memcpy(Process.CrashRestoreBytes, restoreBytes.data(), length);
  Process.CrashRestoreLength = static_cast<sig_atomic_t>(length);
  std::memcpy(&Process.CrashTermios, savedTermios, sizeof Process.CrashTermios);
  Process.CrashTerminalFd = terminalFd;
}

void ClearCrashRestore() {
  Process.CrashTerminalFd = -1;
}

void WriteStandardOutput(std::string_view bytes) {
  // The report comes after the handlers are put back: a closed pipe or a file at its size limit
  // must still be no death, and the exit code stays the failure's.
  InstallSignalTable(Process.ReportWriteSignals);
  while (!bytes.empty()) {
    ssize_t written = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  RestoreSignalTable(Process.ReportWriteSignals);
}

std::uint32_t ImageRelativeAddress(const void* place) {
  Dl_info info = {};
  if (dladdr(place, &info) == 0 || info.dli_fbase == nullptr) return 0;
  auto address = reinterpret_cast<std::uintptr_t>(place);
  auto base = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
  return static_cast<std::uint32_t>(address - base);
}

namespace {

// The base of the loaded object that holds `place`; nullptr where none does.
const void* ObjectBase(const void* place) {
  Dl_info info = {};
  if (dladdr(place, &info) == 0) return nullptr;
  return info.dli_fbase;
}

// The walk of AllocationSite: the image's own frames on top (the failure handler) are passed,
// then the allocator's; the first frame of the image after those is the one that asked.
struct SiteSearch {
  const void* imageBase;
  bool leftImage = false;
  const void* site = nullptr;
};

_Unwind_Reason_Code VisitFrame(_Unwind_Context* context, void* data) {
  auto& search = *static_cast<SiteSearch*>(data);
  const auto* place = reinterpret_cast<const void*>(_Unwind_GetIP(context));
  const bool inImage = ObjectBase(place) == search.imageBase;
  if (!inImage) {
    search.leftImage = true;
    return _URC_NO_REASON;
  }
  if (!search.leftImage) return _URC_NO_REASON;
  search.site = place;
  return _URC_NORMAL_STOP;
}

}  // namespace

const void* AllocationSite() {
  SiteSearch search{ObjectBase(reinterpret_cast<const void*>(&AllocationSite))};
  if (search.imageBase == nullptr) return nullptr;
  _Unwind_Backtrace(VisitFrame, &search);
  return search.site;
}

void HoldEndingSignals() {
  sigset_t held = SignalsHeldOutsideWaits();
  sigprocmask(SIG_BLOCK, &held, nullptr);
}

void TerminateProcess(DosCode code) {
  HoldEndingSignals();
  DosFlushAllHandles();
  _exit(code & 0xFF);
}

void TerminateRestoringTerminal(DosCode code) {
  RestoreCrashTerminal();
  TerminateProcess(code);
}

}  // namespace host
