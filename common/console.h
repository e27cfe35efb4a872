#pragma once
// The text console: console output (common/console_output.h) presented on the terminal device
// after every write, the cursor operations, the keyboard and its Ctrl-Break.
#include <cstdint>
#include <string_view>

#include "common/console_output.h"
#include "pure/dos_codes.h"

namespace runtime {

// Set to 1 by the keyboard's Ctrl-Break; cleared by InitConsole and EchoBreak.
extern volatile std::uint8_t BreakRequested;

// The break check that console writes and key reads end with; it may end the program.
using BreakCheck = void (*)();

// Which console writes and key reads the break check follows.
enum class BreakCheckRuns {
  AfterEach,    // every one
  WhenPending,  // those at which a break is pending: BreakRequested set, or a system's break
                // that host::PollSystemBreak has yet to run
};

// The keyboard's Ctrl-Break, run inside the interrupt (the runtime's hook into the host): it
// only records, setting BreakRequested.
void RecordCtrlBreak();

// Opens console input and output; `breakCheck` (nullptr: none) runs after the console writes
// and key reads that `runs` says. Fails only when the terminal device cannot be set up.
[[nodiscard]] host::DosCode InitConsole(BreakCheck breakCheck, BreakCheckRuns runs);
// Presents what output still holds, as a close does first; a Ctrl-Break pending then
// (BreakRequested) is the caller's to handle before CloseConsole.
void PresentConsoleForClose();
// The console's half of a Ctrl-Break: clears BreakRequested, throws away the keys waiting and
// echoes "^C" and a line end.
void EchoBreak();
// Gives the terminal back as it was. Nothing when the console is not open.
void CloseConsole();

void WriteToConsole(std::string_view text);
void WriteLineToConsole(std::string_view text = {});
void WriteIntegerToConsole(std::int32_t value);
// One console write of `value` in decimal directly followed by `text`.
void WriteIntegerAndTextToConsole(std::int32_t value, std::string_view text);

void ClearScreen();
// The cursor's row, 1-based.
std::uint8_t GetCursorRow();
// Moves the cursor to (column, row), 1-based, when both lie on the screen; otherwise nothing.
void MoveCursor(std::uint8_t column, std::uint8_t row);
// Moves the cursor to (row, column), 0-based, unchecked.
void SetCursorPosition(std::uint8_t row, std::uint8_t column);
// Presents a change that the program stored straight into ScreenBuffer.
void PresentScreenBuffer();

// Waits for a key and returns its character code; for an extended key 0, and the next call
// returns its scan code at once. The Ctrl-Break key reads as 3. Ends with the break check.
std::uint8_t WaitForKey();

}  // namespace runtime
