#pragma once
// The frame every program starts and ends in: the pending failure code and the fatal I/O
// check, the end steps and the fatal-failure report, and the handling of Ctrl-Break.
#include <cstdint>
#include <string>

// The exit codes of the expected ends; a fatal failure exits with its failure code.
enum ExitCode : std::uint16_t {
  ExitDone = 0,
  ExitInvalidParameter = 1,
  ExitFileNotFound = 2,
  ExitHelp = 3,
  ExitBreak = 255,
};

// Failure code of the last failed console or file operation; 0 for none.
extern std::uint16_t PendingIoError;

// Place of a fatal failure: segment and offset of the image-relative address; both 0 for none.
struct FailureLocationValue {
  std::uint16_t Segment = 0;
  std::uint16_t Offset = 0;
};

// Runs the start-up steps: standard descriptors, the system's break and crash handlers, the
// console with HandleBreak as its break check. `argv` is kept for ArgumentCount and
// ArgumentText.
void StartProgram(int argc, char** argv);

// The end steps with `code` as exit code and no report.
[[noreturn]] void EndProgram(std::uint16_t code);

// The end steps with `code` as exit code and the fatal-failure report naming `place`, an
// address inside the program.
[[noreturn]] void FailProgram(std::uint16_t code, const void* place);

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
#define CHECK_SITE_FAILURE(site)                              \
  []() __attribute__((noinline, noreturn, cold)) {            \
    CHECK_SITE_MARK(site);                                    \
    FailProgram(PendingIoError, __builtin_return_address(0)); \
  }
#define CheckIo()                                                                    \
  do {                                                                               \
    if (__builtin_expect(PendingIoError != 0, 0)) CHECK_SITE_FAILURE(__COUNTER__)(); \
  } while (0)

// Returns PendingIoError and sets it to 0.
std::uint16_t TakeIoError();

// Runs the system's break when one arrived; when BreakRequested (common/console.h) is set:
// EchoBreak, then the end steps with ExitBreak.
void HandleBreak();

// The fatal-failure report: "Runtime error NNN at SSSS:OOOO." and CR LF.
std::string FormatFailureReport(std::uint8_t code, FailureLocationValue location);
