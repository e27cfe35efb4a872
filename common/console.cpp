#include "common/console.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "platform/console_device.h"
#include "platform/video_memory.h"

volatile std::uint8_t BreakRequested = 0;

namespace {

constexpr std::uint8_t CtrlBreakCharacter = 3;  // the BIOS's code after Ctrl-Break

std::uint8_t HeldScan = 0;
BreakCheck RunBreakCheck = nullptr;

// The keyboard's Ctrl-Break, run inside the interrupt: it only records.
void RecordCtrlBreak() {
  BreakRequested = 1;
}

void CheckBreak() {
  if (RunBreakCheck != nullptr) RunBreakCheck();
}

// Bumped by every change that console operations make to video memory.
unsigned ScreenChanges = 0;

// The last integer-and-text write, kept when the same write again at the same place over an
// unchanged screen only moves the cursor: its bytes are characters (no control byte) that end
// before the row's end, so they neither wrap nor scroll nor queue anything. The converter relies
// on it for its speed: it rewrites its progress line after every 80 bytes copied, and the figure
// changes about a hundred times a run.
struct RepeatedWrite {
  bool valid = false;
  std::int32_t value = 0;
  char text[32] = {};
  std::size_t size = 0;
  std::uint8_t row = 0, column = 0, endColumn = 0, attribute = 0;
  unsigned changes = 0;
};
RepeatedWrite LastWrite;

bool RepeatsLastWrite(std::int32_t value, std::string_view text, std::uint8_t row,
                      std::uint8_t column) {
  return LastWrite.valid && LastWrite.value == value && LastWrite.row == row &&
         LastWrite.column == column && LastWrite.attribute == ConsoleAttribute &&
         LastWrite.changes == ScreenChanges && LastWrite.size == text.size() &&
         std::memcmp(text.data(), LastWrite.text, text.size()) == 0;
}

bool IsControlByte(char byte) {
  return byte == '\a' || byte == '\b' || byte == '\n' || byte == '\r';
}

// Keeps the write of `digits` and `text` made at (row, column) when repeating it only moves the
// cursor.
void RememberWrite(std::int32_t value, std::string_view digits, std::string_view text,
                   std::uint8_t row, std::uint8_t column) {
  std::size_t endColumn = column + digits.size() + text.size();
  LastWrite.valid = endColumn < host::VideoColumns() && text.size() <= sizeof LastWrite.text &&
                    std::none_of(text.begin(), text.end(), IsControlByte);
  if (!LastWrite.valid) return;
  LastWrite.value = value;
  std::copy(text.begin(), text.end(), LastWrite.text);
  LastWrite.size = text.size();
  LastWrite.row = row;
  LastWrite.column = column;
  LastWrite.endColumn = static_cast<std::uint8_t>(endColumn);
  LastWrite.attribute = ConsoleAttribute;
  LastWrite.changes = ScreenChanges;
}

// Console output that also counts the change for the repeated-write cache.
bool PutAndCount(std::string_view bytes) {
  bool changed = PutConsoleBytes(bytes);
  if (changed) ++ScreenChanges;
  return changed;
}

// Console text shown at once, without the break check that ends the console writes.
void EchoToConsole(std::string_view text) {
  if (PutAndCount(text)) host::PresentConsole();
}

// Throws away every key waiting in the keyboard queue and typed ahead.
void DiscardTypedKeys() {
  host::FlushKeyboard();
}

// Writes `text` as console output, presents it, then runs the break check.
void WriteConsoleText(std::string_view text) {
  EchoToConsole(text);
  host::ServiceConsoleSignals();
  CheckBreak();
}

}  // namespace

host::DosCode InitConsole(BreakCheck breakCheck) {
  ConsoleAttribute = host::ReadAttributeAtCursor() & 0x7F;
  HeldScan = 0;
  BreakRequested = 0;
  RunBreakCheck = breakCheck;
  return host::OpenConsoleDevice(RecordCtrlBreak);
}

void PresentConsoleForClose() {
  if (host::ConsoleDeviceOpen()) host::PresentConsole();
}

void EchoBreak() {
  BreakRequested = 0;
  DiscardTypedKeys();
  EchoToConsole("^C\r\n");
}

void CloseConsole() {
  host::CloseConsoleDevice();
}

void WriteToConsole(std::string_view text) {
  WriteConsoleText(text);
}

void WriteLineToConsole(std::string_view text) {
  PutAndCount(text);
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
    char buffer[16];
    char* end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    std::string_view digits(buffer, static_cast<std::size_t>(end - buffer));
    bool changed = PutAndCount(digits);
    if (PutAndCount(text) || changed) host::PresentConsole();
    RememberWrite(value, digits, text, row, column);
  }
  host::ServiceConsoleSignals();
  CheckBreak();
}

void ClearScreen() {
  host::ScrollScreenUp(0, ConsoleAttribute);
  ++ScreenChanges;
  host::SetCursor(0, 0);
  host::MarkScreenAddressed();
  host::PresentConsole();
}

std::uint8_t GetCursorRow() {
  std::uint8_t row, column;
  host::ReadCursor(row, column);
  return static_cast<std::uint8_t>(row + 1);
}

void MoveCursor(std::uint8_t column, std::uint8_t row) {
  if (column < 1 || column > host::VideoColumns() || row < 1 || row > host::VideoRows()) return;
  host::SetCursor(static_cast<std::uint8_t>(row - 1), static_cast<std::uint8_t>(column - 1));
}

void SetCursorPosition(std::uint8_t row, std::uint8_t column) {
  host::SetCursor(row, column);
  host::MarkScreenAddressed();
  host::PresentConsole();
}

void PresentScreenBuffer() {
  ++ScreenChanges;
  host::MarkScreenAddressed();
  host::PresentConsole();
}

std::uint8_t WaitForKey() {
  std::uint8_t result;
  if (HeldScan != 0) {
    result = HeldScan;
    HeldScan = 0;
  } else {
    host::BiosKey key = host::ReadBiosKey();
    if (key.ch == 0 && key.scan == 0) {
      result = CtrlBreakCharacter;
    } else {
      if (key.ch == 0) HeldScan = key.scan;
      result = key.ch;
    }
  }
  CheckBreak();
  return result;
}
