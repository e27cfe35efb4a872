#pragma once
// The PC's video memory and BIOS cursor as a model: no I/O. Console output changes it and queues
// what the terminal device must show of it; the device takes the queue.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "pure/render_target.h"

namespace host {

// Video memory: the 80x25 screen (ScreenBytes) first, then invisible memory behind it, so that
// any cell the cursor can address (rows and columns 0 to 255) lands somewhere.
inline constexpr std::size_t VideoMemoryBytes = 256 * 256 * 2;
extern std::uint8_t VideoMemory[VideoMemoryBytes];

// Offset in VideoMemory of the cell at (row, column) of an 80-column page.
inline std::size_t CellOffset(unsigned row, unsigned column) {
  return (row * 80u + column) * 2u;
}

// Blank screen in attribute 07h, cursor at the top left, nothing queued: the model as the
// machine starts.
void ResetVideoModel();

// BIOS video services.
std::uint8_t VideoColumns();                               // 0Fh
std::uint8_t VideoRows();                                  // 11h/30h
void ReadCursor(std::uint8_t& row, std::uint8_t& column);  // 03h
void SetCursor(std::uint8_t row, std::uint8_t column);     // 02h
std::uint8_t ReadAttributeAtCursor();                      // 08h
// Scrolls the whole screen up `lines` rows (0 clears it), new rows blank in `attribute` (06h).
void ScrollScreenUp(std::uint8_t lines, std::uint8_t attribute);

// Moves on with every change that the model's calls make or are told of (a reset, a scroll, a
// row finished or changed, the screen addressed as a whole): while it stands still, video memory
// holds what it held, as far as the model can see.
std::uint32_t VideoChangeCount();

// ---- What console output tells the device, in the order it happened ----

struct ConsoleChange {
  enum class Kind : std::uint8_t { RowFinished, Bell };
  Kind kind = Kind::Bell;
  // RowFinished: the cursor at the line feed, and the row's cells as they were then, before a
  // scroll could move them.
  std::uint8_t row = 0;
  std::uint8_t column = 0;
  std::array<std::uint8_t, RowBytes> cells{};
};

// The cursor's row is finished (its line feed comes next): queues it with the cursor.
void QueueFinishedRow();
// A bell (BEL) was written.
void QueueBell();
// Console text changed a cell of the cursor's row after that row's last line feed.
void MarkCursorRowChanged();
// The program addressed the screen as a whole (a frame copy, a clear, an absolute cursor move).
void MarkScreenAddressed();

// The device's side: the changes queued since the last ClearConsoleChanges, oldest first.
std::span<const ConsoleChange> QueuedConsoleChanges();
// True when MarkScreenAddressed was called since the last ClearConsoleChanges.
bool ScreenAddressedMarked();
// Empties the queue and takes the whole-screen mark; the row-changed mark stays.
void ClearConsoleChanges();
// True when a cell of the cursor's row changed after the last finished row.
bool CursorRowChangedSinceLineFeed();

}  // namespace host
