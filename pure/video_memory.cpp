#include "pure/video_memory.h"

#include <cstring>
#include <vector>

namespace host {

std::uint8_t VideoMemory[VideoMemoryBytes];

namespace {

std::uint8_t CursorRow = 0;
std::uint8_t CursorColumn = 0;

std::vector<ConsoleChange> Changes;
bool ScreenAddressed = false;
bool RowChanged = false;
std::uint32_t ChangeCount = 0;

void FillBlank(std::uint8_t* cells, std::size_t count, std::uint8_t attribute) {
  for (std::size_t i = 0; i < count; ++i) {
    cells[2 * i] = ' ';
    cells[2 * i + 1] = attribute;
  }
}

struct BlankAtStart {
  BlankAtStart() { ResetVideoModel(); }
} BlankVideoMemoryAtStart;

}  // namespace

void ResetVideoModel() {
  FillBlank(VideoMemory, VideoMemoryBytes / 2, 0x07);
  CursorRow = 0;
  CursorColumn = 0;
  ClearConsoleChanges();
  RowChanged = false;
  ++ChangeCount;
}

std::uint8_t VideoColumns() {
  return ScreenColumns;
}
std::uint8_t VideoRows() {
  return ScreenRows;
}

void ReadCursor(std::uint8_t& row, std::uint8_t& column) {
  row = CursorRow;
  column = CursorColumn;
}

void SetCursor(std::uint8_t row, std::uint8_t column) {
  CursorRow = row;
  CursorColumn = column;
}

std::uint8_t ReadAttributeAtCursor() {
  return VideoMemory[CellOffset(CursorRow, CursorColumn) + 1];
}

std::uint32_t VideoChangeCount() {
  return ChangeCount;
}

void ScrollScreenUp(std::uint8_t lines, std::uint8_t attribute) {
  ++ChangeCount;
  if (lines == 0 || lines >= ScreenRows) {
    FillBlank(VideoMemory, ScreenBytes / 2, attribute);
    return;
  }
  std::size_t kept = ScreenBytes - lines * RowBytes;
  std::memmove(VideoMemory, VideoMemory + lines * RowBytes, kept);
  FillBlank(VideoMemory + kept, lines * ScreenColumns, attribute);
}

void QueueFinishedRow() {
  ConsoleChange& change = Changes.emplace_back();
  change.kind = ConsoleChange::Kind::RowFinished;
  change.row = CursorRow;
  change.column = CursorColumn;
  std::memcpy(change.cells.data(), VideoMemory + CellOffset(CursorRow, 0), RowBytes);
  RowChanged = false;
  ++ChangeCount;
}

void QueueBell() {
  Changes.emplace_back().kind = ConsoleChange::Kind::Bell;
}

void MarkCursorRowChanged() {
  RowChanged = true;
  ++ChangeCount;
}

void MarkScreenAddressed() {
  ScreenAddressed = true;
  ++ChangeCount;
}

std::span<const ConsoleChange> QueuedConsoleChanges() {
  return Changes;
}

bool ScreenAddressedMarked() {
  return ScreenAddressed;
}

void ClearConsoleChanges() {
  Changes.clear();
  ScreenAddressed = false;
}

bool CursorRowChangedSinceLineFeed() {
  return RowChanged;
}

}  // namespace host
