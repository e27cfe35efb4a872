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

// Reports the pending failure with the caller's address as the place. Never returns; it is not
// declared noreturn so that the address after the call stays inside the calling function.
void FailAtCheck();

// The fatal I/O check: FailProgram(PendingIoError) when it is not 0. A macro, so that the
// reported place, the address after the call of FailAtCheck, lies on the caller's own line in
// every build, and addr2line names that line.
#define CheckIo() (__builtin_expect(PendingIoError != 0, 0) ? FailAtCheck() : void())

// Returns PendingIoError and sets it to 0.
std::uint16_t TakeIoError();

// Runs the system's break when one arrived; when BreakRequested (common/console.h) is set:
// EchoBreak, then the end steps with ExitBreak.
void HandleBreak();

// The fatal-failure report: "Runtime error NNN at SSSS:OOOO." and CR LF.
std::string FormatFailureReport(std::uint8_t code, FailureLocationValue location);
