#pragma once
// The process as the DOS machine sees it: the command line, the environment, the standard
// descriptors, the system's break and the crash restore, the report output and the end.
#include <cstdint>
#include <string_view>

#include "pure/dos_codes.h"

namespace host {

// Keeps the command line for the argument functions.
void SetCommandLine(int argc, char** argv);
int CommandLineCount();               // argv entries after the program name
const char* CommandLineEntry(int n);  // n from 1

// The environment block: entries "NAME=value", ending with nullptr.
const char* const* EnvironmentBlock();

// Opens every closed standard descriptor (0, 1, 2) on /dev/null.
void ReopenClosedStandardDescriptors();

// Installs the system's break (SIGTERM, SIGHUP, SIGQUIT: the runtime's system-break hook,
// host/runtime_hooks.h, runs from the next call of the layer that notices it), the terminal's
// restore before every other signal whose default action ends the process (the crash signals,
// SIGUSR1, SIGALRM, the real-time signals, ...), and ignores SIGPIPE and SIGXFSZ. A signal other
// than a crash that was ignored at start stays ignored.
void InstallSystemHandlers();
// Puts back the handlers that InstallSystemHandlers replaced.
void RestoreSystemHandlers();
// Runs the system's break handler when a SIGTERM, SIGHUP or SIGQUIT has arrived. Calls of the
// layer make this check; it is cheap.
void PollSystemBreak();
// True when a system's break has arrived that PollSystemBreak has yet to take.
bool SystemBreakPending();

// A string that the crash-signal handler writes to the terminal (with the saved termios put back)
// before the default action: set by the console while it has the terminal in its own state.
void SetCrashRestore(int terminalFd, std::string_view restoreBytes, const void* savedTermios);
void ClearCrashRestore();

// Writes bytes to standard output (descriptor 1) as the system's direct console output does;
// failures are ignored.
void WriteStandardOutput(std::string_view bytes);

// The address of `place` relative to the start of the program's loaded image.
std::uint32_t ImageRelativeAddress(const void* place);

// Called from the allocator's failure handler: the place in the program's own image that asked
// for the memory, the return address of the innermost frame of the image below the frames of
// the allocator (a library's); nullptr where the stack shows no such frame. Takes no memory.
const void* AllocationSite();

// Holds every signal but the program's own faults until the process ends: from the moment the
// end is settled, a second Ctrl-C, a SIGTERM, a pipe whose reader left or a file-size limit
// ends nothing by a signal and the exit code stays the one given. Held signals are never
// delivered; the process ends with them pending.
void HoldEndingSignals();

// Ends the process with the low 8 bits of `code`: the handles' write-behind buffers reach their
// files with the ending signals held (a write there that fails is ignored), nothing registered
// to run at exit runs.
[[noreturn]] void TerminateProcess(DosCode code);

// As TerminateProcess, after giving the terminal back as the crash restore does: for an end
// whose own steps cannot run (no memory is left for them).
[[noreturn]] void TerminateRestoringTerminal(DosCode code);

}  // namespace host
