#include "common/console.h"

#include <algorithm>
#include <charconv>

#include "common/runtime.h"
#include "platform/console_device.h"

std::uint8_t ConsoleAttribute = 0x07;
std::uint8_t* const ScreenBuffer = host::VideoMemory;

namespace {

std::uint8_t Columns = 80;
std::uint8_t Rows = 25;
std::uint8_t HeldScan = 0;
bool ConsoleOpen = false;

// The keyboard's Ctrl-Break, run inside the interrupt: it only records.
void RecordCtrlBreak() {
  BreakRequested = 1;
}

// Line feed at row `row`: the finished line goes to the view first; past the last row the
// screen scrolls and the row stays.
void LineFeed(std::uint8_t& row) {
  host::ConsoleLineFinished();
  if (row + 1 >= Rows) {
    host::ScrollScreenUp(1, ConsoleAttribute);
  } else {
    ++row;
  }
}

// A line feed with the cursor at (row, column): the row is finished first.
void FeedLine(std::uint8_t& row, std::uint8_t column, bool& rowTouched) {
  host::SetCursor(row, column);
  LineFeed(row);
  rowTouched = false;
}

// Stores a character at the cursor; true when the cell changed.
bool StoreCharacter(std::uint8_t row, std::uint8_t column, std::uint8_t ch) {
  std::uint8_t* cell = host::VideoMemory + host::CellOffset(row, column);
  if (cell[0] == ch && cell[1] == ConsoleAttribute) return false;
  cell[0] = ch;
  cell[1] = ConsoleAttribute;
  return true;
}

// Bumped by every change that console operations make to video memory.
unsigned ScreenChanges = 0;

// The last integer-and-text write: the same write again at the same place over an unchanged
// screen only moves the cursor (the converter rewrites its progress line once per row).
struct RepeatedWrite {
  bool valid = false;
  std::int32_t value = 0;
  char text[32] = {};
  std::size_t size = 0;
  std::uint8_t row = 0, column = 0, endColumn = 0, attribute = 0;
  unsigned changes = 0;
};
RepeatedWrite LastWrite;

// Byte by byte: the texts are a dozen bytes, shorter than a library call's set-up.
bool SameBytes(std::string_view text, const char* other) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] != other[i]) return false;
  return true;
}

bool RepeatsLastWrite(std::int32_t value, std::string_view text, std::uint8_t row,
                      std::uint8_t column) {
  return LastWrite.valid && LastWrite.value == value && LastWrite.row == row &&
         LastWrite.column == column && LastWrite.attribute == ConsoleAttribute &&
         LastWrite.changes == ScreenChanges && LastWrite.size == text.size() &&
         SameBytes(text, LastWrite.text);
}

void RememberWrite(std::int32_t value, std::string_view text, std::uint8_t row,
                   std::uint8_t column) {
  std::uint8_t endRow, endColumn;
  host::ReadCursor(endRow, endColumn);
  LastWrite.valid = endRow == row && text.size() <= sizeof LastWrite.text;
  if (!LastWrite.valid) return;
  LastWrite.value = value;
  std::copy(text.begin(), text.end(), LastWrite.text);
  LastWrite.size = text.size();
  LastWrite.row = row;
  LastWrite.column = column;
  LastWrite.endColumn = endColumn;
  LastWrite.attribute = ConsoleAttribute;
  LastWrite.changes = ScreenChanges;
}

// Writes `text` as console output, presents it, then runs the break check.
void WriteConsoleText(std::string_view text) {
  EchoToConsole(text);
  host::ServiceConsoleSignals();
  HandleBreak();
}

}  // namespace

bool PutConsoleBytes(std::string_view bytes) {
  std::uint8_t row, column;
  host::ReadCursor(row, column);
  bool changed = false;
  bool rowTouched = false;  // a cell of the cursor's row changed after its last line feed
  for (char byte : bytes) {
    auto ch = static_cast<std::uint8_t>(byte);
    if (ch == 7) {
      host::Beep();
      changed = true;
    } else if (ch == 8) {
      if (column > 0) --column;
    } else if (ch == 13) {
      column = 0;
    } else if (ch == 10) {
      FeedLine(row, column, rowTouched);
      changed = true;
    } else {
      rowTouched |= StoreCharacter(row, column, ch);
      if (++column >= Columns) {
        column = 0;
        FeedLine(row, column, rowTouched);
      }
      changed |= rowTouched;
    }
  }
  host::SetCursor(row, column);
  if (rowTouched) host::ConsoleRowChanged();
  if (changed) ++ScreenChanges;
  return changed;
}

void InitConsole() {
  Columns = host::VideoColumns();
  Rows = host::VideoRows();
  ConsoleAttribute = host::ReadAttributeAtCursor() & 0x7F;
  HeldScan = 0;
  BreakRequested = 0;
  host::OpenConsoleDevice(RecordCtrlBreak);
  ConsoleOpen = true;
}

void CloseConsole() {
  if (!ConsoleOpen) return;
  host::PresentConsole();
  HandleBreak();
  ConsoleOpen = false;
  host::CloseConsoleDevice();
}

void EchoToConsole(std::string_view text) {
  if (PutConsoleBytes(text)) host::PresentConsole();
}

void WriteToConsole(std::string_view text) {
  WriteConsoleText(text);
}

void WriteLineToConsole(std::string_view text) {
  PutConsoleBytes(text);
  WriteConsoleText("\r\n");
}

void WriteIntegerToConsole(std::int32_t value) {
  WriteIntegerAndTextToConsole(value, {});
}

void WriteIntegerAndTextToConsole(std::int32_t value, std::string_view text) {
  std::uint8_t row, column;
  host::ReadCursor(row, column);
  if (RepeatsLastWrite(value, text, row, column)) {
    host::SetCursor(row, LastWrite.endColumn);
  } else {
    char digits[16];
    char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    bool changed =
        PutConsoleBytes(std::string_view(digits, static_cast<std::size_t>(end - digits)));
    if (PutConsoleBytes(text) || changed) host::PresentConsole();
    RememberWrite(value, text, row, column);
  }
  host::ServiceConsoleSignals();
  HandleBreak();
}

void ClearScreen() {
  host::ScrollScreenUp(0, ConsoleAttribute);
  ++ScreenChanges;
  host::SetCursor(0, 0);
  host::EnterScreenMode();
}

std::uint8_t GetCursorRow() {
  std::uint8_t row, column;
  host::ReadCursor(row, column);
  return static_cast<std::uint8_t>(row + 1);
}

void MoveCursor(std::uint8_t column, std::uint8_t row) {
  if (column < 1 || column > Columns || row < 1 || row > Rows) return;
  host::SetCursor(static_cast<std::uint8_t>(row - 1), static_cast<std::uint8_t>(column - 1));
}

void SetCursorPosition(std::uint8_t row, std::uint8_t column) {
  host::SetCursor(row, column);
  host::EnterScreenMode();
}

void PresentScreenBuffer() {
  ++ScreenChanges;
  host::EnterScreenMode();
}

std::uint8_t WaitForKey() {
  std::uint8_t result;
  if (HeldScan != 0) {
    result = HeldScan;
    HeldScan = 0;
  } else {
    host::BiosKey key = host::ReadBiosKey();
    if (key.ch == 0 && key.scan == 0) {
      result = 3;  // the BIOS's code after Ctrl-Break
    } else {
      if (key.ch == 0) HeldScan = key.scan;
      result = key.ch;
    }
  }
  HandleBreak();
  return result;
}

void DiscardTypedKeys() {
  host::FlushKeyboard();
}
