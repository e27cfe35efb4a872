#pragma once
// The text console: video memory written at the BIOS cursor in ConsoleAttribute, and the
// keyboard. The view on the terminal is the host's affair.
#include <cstdint>
#include <string_view>

// Attribute in which the console writes and clears, taken at start-up.
extern std::uint8_t ConsoleAttribute;

// The colour text screen: 80x25 cells of character then attribute, row by row.
extern std::uint8_t* const ScreenBuffer;

void InitConsole();
// Closes console input and output: writes out what output still holds, runs HandleBreak, and
// gives the terminal back as it was.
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
// returns its scan code at once. The Ctrl-Break key reads as 3. Ends with HandleBreak.
std::uint8_t WaitForKey();

// Throws away every key waiting in the keyboard queue and typed ahead.
void DiscardTypedKeys();
// Console text shown at once, without the break check that ends the console writes.
void EchoToConsole(std::string_view text);

// The console output algorithm on the video memory and the cursor alone, without presenting.
// True when a cell of the visible screen or the cursor's row changed.
bool PutConsoleBytes(std::string_view bytes);
