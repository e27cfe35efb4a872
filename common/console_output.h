#pragma once
// The console output algorithm on the video memory model: characters at the BIOS cursor in
// ConsoleAttribute, the control bytes, the wrap and the scroll. It changes the model and queues
// what the terminal must show of it (finished rows, bells); it never presents.
#include <cstdint>
#include <string_view>

namespace runtime {

// Attribute in which the console writes and clears, taken at start-up.
extern std::uint8_t ConsoleAttribute;

// The colour text screen: 80x25 cells of character then attribute, row by row.
extern std::uint8_t* const ScreenBuffer;

// Writes `bytes` at the cursor. True when a cell of the visible screen or the cursor's row
// changed, or something was queued for the terminal.
bool PutConsoleBytes(std::string_view bytes);

}  // namespace runtime
