#include "common/console_output.h"

#include "pure/video_memory.h"

namespace runtime {

std::uint8_t ConsoleAttribute = 0x07;
std::uint8_t* const ScreenBuffer = host::VideoMemory;

namespace {

constexpr std::uint8_t Bell = 7;
constexpr std::uint8_t Backspace = 8;
constexpr std::uint8_t LineFeedByte = 10;
constexpr std::uint8_t CarriageReturn = 13;

// Line feed with the cursor at (row, column): the finished row is queued first, with its cells
// as they are now; past the last row the screen scrolls and the row stays.
void FeedLine(std::uint8_t& row, std::uint8_t column, bool& rowTouched) {
  host::SetCursor(row, column);
  host::QueueFinishedRow();
  rowTouched = false;
  if (row + 1 >= host::VideoRows()) {
    host::ScrollScreenUp(1, ConsoleAttribute);
  } else {
    ++row;
  }
}

// Stores a character at the cursor; true when the cell changed.
bool StoreCharacter(std::uint8_t row, std::uint8_t column, std::uint8_t ch) {
  std::uint8_t* cell = host::VideoMemory + host::CellOffset(row, column);
  if (cell[0] == ch && cell[1] == ConsoleAttribute) return false;
  cell[0] = ch;
  cell[1] = ConsoleAttribute;
  return true;
}

}  // namespace

bool PutConsoleBytes(std::string_view bytes) {
  std::uint8_t row, column;
  host::ReadCursor(row, column);
  const std::uint8_t columns = host::VideoColumns();
  bool changed = false;
  bool rowTouched = false;  // a cell of the cursor's row changed after its last line feed
  for (char byte : bytes) {
    auto ch = static_cast<std::uint8_t>(byte);
    if (ch == Bell) {
      host::QueueBell();
      changed = true;
    } else if (ch == Backspace) {
      if (column > 0) --column;
    } else if (ch == CarriageReturn) {
      column = 0;
    } else if (ch == LineFeedByte) {
      FeedLine(row, column, rowTouched);
      changed = true;
    } else {
      rowTouched |= StoreCharacter(row, column, ch);
      changed |= rowTouched;
      if (++column >= columns) {
        column = 0;
        FeedLine(row, column, rowTouched);
        changed = true;
      }
    }
  }
  host::SetCursor(row, column);
  if (rowTouched) host::MarkCursorRowChanged();
  return changed;
}

}  // namespace runtime
