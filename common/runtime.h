#pragma once
// The frame every program starts and ends in: the pending failure code and the fatal I/O
// check, the end steps and the fatal-failure report, and the handling of Ctrl-Break.
#include <cstdint>
#include <string>

#include "pure/dos_codes.h"

namespace runtime {

// One code type from the failed call to the exit: a failure's code travels as a DosCode into
// PendingIoError, the fatal check and FailProgram, and the system receives its low 8 bits. The
// expected ends exit with codes of the same type: these two, and a message's kind
// (common/messages.h).
using host::DosCode;
inline constexpr DosCode ExitDone{0};
inline constexpr DosCode ExitBreak{255};

// Failure code of the last failed console or file operation; NoError (0) for none.
extern DosCode PendingIoError;

// Place of a fatal failure: segment and offset of the image-relative address; both 0 for none.
struct FailureLocationValue {
  std::uint16_t Segment = 0;
  std::uint16_t Offset = 0;
};

// The texts of one program.
struct MessageTable {
  const char* Banner;  // version and the maker's notice, one line
  const char* Help[3];
  const char* Usage;
};

// Registers the runtime's hooks into the host (host/runtime_hooks.h): the console's Ctrl-Break,
// the system's break, HandleBreak for an interrupted wait, the text files' kept buffers before
// the end's write-out, and the end for lack of memory. StartProgram's first step; a test that
// starts only part of the runtime calls it itself.
void RegisterRuntimeHooks();

// Runs the start-up steps: the runtime's hooks, standard descriptors, the system's break and
// crash handlers, the console with HandleBreak as its break check. `argv` is kept for ArgumentCount
// and ArgumentText, `messages` (which must outlive the program) for the banner and the messages.
void StartProgram(int argc, char** argv, const MessageTable& messages);

// The texts handed to StartProgram; empty texts before it.
const MessageTable& ProgramMessages();

// The end steps with `code` as exit code and no report.
[[noreturn]] void EndProgram(DosCode code);

// The end steps with `code` as exit code and the fatal-failure report naming `place`, an
// address inside the program.
[[noreturn]] void FailProgram(DosCode code, const void* place);

// The fatal I/O check: FailProgram(PendingIoError) when it is not 0, with the place right after
// the check's own call as the location. A macro, so that the place lies on the caller's line in
// every build and addr2line names that line.
//
// Each expansion calls a function of its own (a lambda, kept out of line), so that no optimiser
// can merge the failure branches of several checks into one call: calls of different functions
// never match. The empty asm, whose operands are unique to the expansion, emits nothing; it
// makes the lambdas' bodies differ, so that identical-code folding cannot make them one again.
// A compiler without GNU asm gets no mark: there only a folding linker could merge two checks.
#if defined(__GNUC__)
#define CHECK_SITE_MARK(site) __asm__ volatile("" ::"i"(site), "i"(__LINE__))
#else
#define CHECK_SITE_MARK(site) static_cast<void>(site)
#endif
// The failure branch of one check: reports the pending failure with the place after its call.
#define CHECK_SITE_FAILURE(site)                                                    \
  []() __attribute__((noinline, noreturn, cold)) {                                  \
    CHECK_SITE_MARK(site);                                                          \
    ::runtime::FailProgram(::runtime::PendingIoError, __builtin_return_address(0)); \
  }
#define CheckIo()                                                                               \
  do {                                                                                          \
    if (__builtin_expect(::runtime::PendingIoError != 0, 0)) CHECK_SITE_FAILURE(__COUNTER__)(); \
  } while (0)

// Returns PendingIoError and sets it to 0.
DosCode TakeIoError();

// Runs the system's break when one arrived; when BreakRequested (common/console.h) is set:
// EchoBreak, then the end steps with ExitBreak.
void HandleBreak();

// The fatal-failure report: "Runtime error NNN at SSSS:OOOO." and CR LF, NNN the code's low 8
// bits.
std::string FormatFailureReport(DosCode code, FailureLocationValue location);

}  // namespace runtime
