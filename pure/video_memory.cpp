/*
 * Holds the text screen as pairs of character and attribute bytes, with the cursor and a queue of
 * console events beside it. Console output queues a row before scrolling, since the queue entry
 * copies the cells at that moment. The device reads the queue, then clears it. All calls share
 * this one global state.
 */
#include "pure/video_memory.h"

#include <cstring>
#include <vector>

namespace host {

std::uint8_t VideoMemory[VideoMemoryBytes];

namespace {

// The model beside the cells themselves: its one owner is `Model`.
struct VideoModelState {
  std::uint8_t CursorRow = 0;
  std::uint8_t CursorColumn = 0;

  std::vector<ConsoleChange> Changes;
  bool ScreenAddressed = false;
  bool RowChanged = false;
  std::uint32_t ChangeCount = 0;
};

VideoModelState Model;

// `count` is in cells, so callers halve their byte sizes.
void FillBlank(std::uint8_t* cells, std::size_t count, std::uint8_t attribute) {
  for (std::size_t i = 0; i < count; ++i) {
    cells[2 * i] = ' ';
    cells[2 * i + 1] = attribute;
  }
}

// Must stay below `Model`: objects in one file are constructed in order, and the reset uses its
// vector.
struct BlankAtStart {
  BlankAtStart() { ResetVideoModel(); }
} BlankVideoMemoryAtStart;

}  // namespace

void ResetVideoModel() {
  FillBlank(VideoMemory, VideoMemoryBytes / 2, 0x07);
  Model.CursorRow = 0;
  Model.CursorColumn = 0;
  ClearConsoleChanges();
  // Reset separately, because ClearConsoleChanges leaves this mark alone.
  Model.RowChanged = false;
  ++Model.ChangeCount;
}

std::uint8_t VideoColumns() {
  return ScreenColumns;
}
std::uint8_t VideoRows() {
  return ScreenRows;
}

void ReadCursor(std::uint8_t& row, std::uint8_t& column) {
  row = Model.CursorRow;
  column = Model.CursorColumn;
}

void SetCursor(std::uint8_t row, std::uint8_t column) {
  Model.CursorRow = row;
  Model.CursorColumn = column;
}

std::uint8_t ReadAttributeAtCursor() {
  // Even cursor (255, 255) gives byte 41311, well inside the array.
  return VideoMemory[CellOffset(Model.CursorRow, Model.CursorColumn) + 1];
}

std::uint32_t VideoChangeCount() {
  return Model.ChangeCount;
}

void ScrollScreenUp(std::uint8_t lines, std::uint8_t attribute) {
  ++Model.ChangeCount;
  // Returning here also keeps the subtraction below from wrapping around.
  if (lines == 0 || lines >= ScreenRows) {
    FillBlank(VideoMemory, ScreenBytes / 2, attribute);
    return;
  }
  std::size_t kept = ScreenBytes - lines * RowBytes;
  // The ranges overlap, hence memmove: for one line, 3840 bytes move up by 160.
  std::memmove(VideoMemory, VideoMemory + lines * RowBytes, kept);
  FillBlank(VideoMemory + kept, lines * ScreenColumns, attribute);
}

void QueueFinishedRow() {
  ConsoleChange& change = Model.Changes.emplace_back();
  change.kind = ConsoleChange::Kind::RowFinished;
  change.row = Model.CursorRow;
  change.column = Model.CursorColumn;
  std::memcpy(change.cells.data(), VideoMemory + CellOffset(Model.CursorRow, 0), RowBytes);
  Model.RowChanged = false;
  ++Model.ChangeCount;
}

void QueueBell() {
  // No cell changes, so the change count stays.
  Model.Changes.emplace_back().kind = ConsoleChange::Kind::Bell;
}

void MarkCursorRowChanged() {
  Model.RowChanged = true;
  ++Model.ChangeCount;
}

void MarkScreenAddressed() {
  Model.ScreenAddressed = true;
  ++Model.ChangeCount;
}

std::span<const ConsoleChange> QueuedConsoleChanges() {
  // The view is valid only until the next change is queued or the queue is cleared.
  return Model.Changes;
}

bool ScreenAddressedMarked() {
  return Model.ScreenAddressed;
}

void ClearConsoleChanges() {
  Model.Changes.clear();
  Model.ScreenAddressed = false;
}

bool CursorRowChangedSinceLineFeed() {
  return Model.RowChanged;
}

}  // namespace host
