#include "common/runtime.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "common/console.h"
#include "host/console_device.h"
#include "host/dos_files.h"
#include "host/process.h"
#include "host/runtime_hooks.h"
#include "pure/dos_codes.h"

namespace runtime {

DosCode PendingIoError = host::NoError;

namespace {

constexpr MessageTable NoMessages = {"", {"", "", ""}, ""};
constexpr std::size_t EndStepsReserveSize = 16 * 1024;

// What the program holds from its start to its end: its one owner is `Program`.
struct ProgramState {
  const MessageTable* Messages = &NoMessages;
  bool EndStepsRunning = false;
  // Memory set aside at start-up for the end steps (the console's last text, the report) when
  // the program has run out.
  void* EndStepsReserve = nullptr;
  bool OutOfMemory = false;
};

ProgramState Program;

// The system's break: the end steps with the break's exit code, unless an end is already under
// way.
void SystemBreak() {
  if (Program.EndStepsRunning) return;
  EndProgram(ExitBreak);
}

// Memory that the runtime or the layer asks for and cannot have: the fatal-failure end with code
// 8, never an exception, naming the place in the program that asked. A second failure, inside
// the end steps, ends the process at once with the terminal given back.
void EndForLackOfMemory() {
  if (Program.OutOfMemory) host::TerminateRestoringTerminal(host::SystemOutOfMemory);
  Program.OutOfMemory = true;
  std::free(Program.EndStepsReserve);
  Program.EndStepsReserve = nullptr;
  const void* site = host::AllocationSite();
  if (site == nullptr) site = reinterpret_cast<const void*>(&EndForLackOfMemory);
  FailProgram(host::SystemOutOfMemory, site);
}

// Sets the end steps' memory aside, with the other start-up buffers. Without it no end could be
// sure to have what it needs, so the program ends here, for lack of memory, with its report.
__attribute__((noinline)) void TakeEndStepsReserve() {
  Program.EndStepsReserve = std::malloc(EndStepsReserveSize);
  if (Program.EndStepsReserve == nullptr) {
    Program.OutOfMemory = true;
    FailProgram(host::SystemOutOfMemory, __builtin_return_address(0));
  }
}

// The report line in memory of its own: the end steps of a program out of memory can format it.
struct ReportLine {
  char text[40];
  std::size_t length;
};

ReportLine FormatReportLine(DosCode code, FailureLocationValue location) {
  ReportLine line{};
  int length = std::snprintf(line.text, sizeof line.text, "Runtime error %03u at %04X:%04X.\r\n",
                             code & 0xFFu, unsigned{location.Segment}, unsigned{location.Offset});
  line.length = length > 0 ? static_cast<std::size_t>(length) : 0;
  return line;
}

FailureLocationValue LocationOf(const void* place) {
  std::uint32_t address = host::ImageRelativeAddress(place);
  // An address of 0 would read as "no failure"; the raw address still names the place.
  if (address == 0) address = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(place));
  return {static_cast<std::uint16_t>(address >> 16), static_cast<std::uint16_t>(address & 0xFFFF)};
}

bool HasLocation(FailureLocationValue location) {
  return location.Segment != 0 || location.Offset != 0;
}

// The end steps, each once and in this order: present what the console still holds; a
// Ctrl-Break pending then turns the end into the break's (its echo, exit code 255, no report);
// close the console; put the handlers back; write the report when a failure was recorded; say
// what a terminal too small for the screen hid; end the process. Once the console's text is out
// the end is settled: from there on the ending signals are held, so that neither the handlers put
// back, the last lines nor the system's last write-out of the handles meet a second Ctrl-C, a
// SIGTERM, a closed pipe or a file-size limit by its default action.
[[noreturn]] void RunEndSteps(DosCode code, FailureLocationValue location) {
  Program.EndStepsRunning = true;
  PresentConsoleForClose();
  host::HoldEndingSignals();
  if (BreakRequested != 0) {
    EchoBreak();
    code = ExitBreak;
    location = {};
  }
  CloseConsole();
  host::RestoreSystemHandlers();
  if (HasLocation(location)) {
    ReportLine line = FormatReportLine(code, location);
    host::WriteStandardOutput(std::string_view(line.text, line.length));
  }
  host::WriteSmallTerminalNotice();
  host::TerminateProcess(code);
}

}  // namespace

void RegisterRuntimeHooks() {
  host::RegisterRuntimeHooks({
      .ctrlBreak = RecordCtrlBreak,
      .systemBreak = SystemBreak,
      // A break ends a wait for a file, a pipe or a device, at once.
      .interruptedWait = HandleBreak,
      .outOfMemory = EndForLackOfMemory,
  });
}

void StartProgram(int argc, char** argv, const MessageTable& messages) {
  RegisterRuntimeHooks();
  Program.Messages = &messages;
  host::SetCommandLine(argc, argv);
  host::ReopenClosedStandardDescriptors();
  host::InstallSystemHandlers();
  TakeEndStepsReserve();
  // HandleBreak has nothing to do where no break is pending.
  host::DosCode code = InitConsole(HandleBreak, BreakCheckRuns::WhenPending);
  if (code != host::NoError) FailProgram(code, __builtin_return_address(0));
}

const MessageTable& ProgramMessages() {
  return *Program.Messages;
}

void EndProgram(DosCode code) {
  RunEndSteps(code, {});
}

void FailProgram(DosCode code, const void* place) {
  RunEndSteps(code, LocationOf(place));
}

DosCode TakeIoError() {
  DosCode code = PendingIoError;
  PendingIoError = host::NoError;
  return code;
}

void HandleBreak() {
  host::PollSystemBreak();
  if (BreakRequested == 0) [[likely]]
    return;
  EchoBreak();
  EndProgram(ExitBreak);
}

std::string FormatFailureReport(DosCode code, FailureLocationValue location) {
  ReportLine line = FormatReportLine(code, location);
  return std::string(line.text, line.length);
}

}  // namespace runtime
