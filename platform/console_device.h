#pragma once
// The PC display and keyboard over the controlling terminal: video memory, the BIOS cursor and
// the terminal's view of them, and the keys typed.
#include <cstdint>

#include "platform/key_decoder.h"

namespace host {

// Video memory: the 80x25 screen (ScreenBytes) first, then invisible memory behind it, so that
// any cell the cursor can address (rows and columns 0 to 255) lands somewhere.
inline constexpr std::size_t VideoMemoryBytes = 256 * 256 * 2;
extern std::uint8_t VideoMemory[VideoMemoryBytes];

// Offset in VideoMemory of the cell at (row, column) of an 80-column page.
inline std::size_t CellOffset(unsigned row, unsigned column) {
  return (row * 80u + column) * 2u;
}

// Blank screen in attribute 07h, cursor at the top left: the model as the machine starts.
void ResetVideoModel();

// BIOS video services.
std::uint8_t VideoMode();                                  // 0Fh: always 3 here
std::uint8_t VideoColumns();                               // 0Fh
std::uint8_t VideoRows();                                  // 11h/30h
void ReadCursor(std::uint8_t& row, std::uint8_t& column);  // 03h
void SetCursor(std::uint8_t row, std::uint8_t column);     // 02h
std::uint8_t ReadAttributeAtCursor();                      // 08h
// Scrolls the whole screen up `lines` rows (0 clears it), new rows blank in `attribute` (06h).
void ScrollScreenUp(std::uint8_t lines, std::uint8_t attribute);
void Beep();  // 0Eh with BEL

// The console's terminal: bound to /dev/tty, or plain text on standard error without one.
// `onInterrupt` runs in the SIGINT handler (it only records) and keys are queued.
void OpenConsoleDevice(void (*onInterrupt)());
// Writes out what the view still holds and gives the terminal back exactly as it was.
void CloseConsoleDevice();

// The console text on the cursor's row is finished: the view sends it before the row moves on.
// Called by console output before a line feed.
void ConsoleLineFinished();
// Console text changed a cell of the cursor's row after that row's last line feed.
void ConsoleRowChanged();
// Presents the model's changes on the terminal (line mode or screen mode) and the cursor.
void PresentConsole();
// From now on the terminal mirrors the whole screen (alternate screen); presents it.
void EnterScreenMode();

// Acts on what the terminal's signals recorded (resize, Ctrl-Z, continue); cheap when none came.
void ServiceConsoleSignals();

// Waits for a key from the keyboard queue or the terminal. With no terminal the keyboard is
// gone: the Ctrl-Break key is returned (character 0, scan 0) and `onInterrupt` run.
BiosKey ReadBiosKey();
// Pushes a key to the keyboard queue (async-signal-safe).
void QueueKeyFromSignal(BiosKey key);
// Throws away every key waiting, queued or typed ahead.
void FlushKeyboard();

}  // namespace host
