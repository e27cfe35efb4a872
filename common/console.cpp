#include "common/console.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "host/console_device.h"
#include "host/process.h"
#include "pure/video_memory.h"

namespace runtime {

volatile std::uint8_t BreakRequested = 0;

namespace {

constexpr std::uint8_t CtrlBreakCharacter = 3;  // the BIOS's code after Ctrl-Break

// The last integer-and-text write, kept when the same write again at the same place over an
// unchanged screen only moves the cursor: its bytes are characters (no control byte) that end
// before the row's end, so they neither wrap nor scroll nor queue anything. The converter relies
// on it for its speed: it rewrites its progress line after every 80 bytes copied, and the figure
// changes about a hundred times a run.
//
// What a kept write depends on besides its text, in two words compared at once: its value and
// host::VideoChangeCount() then; its row, column, attribute and the text's size. While none is
// kept the size is NoneKept, which no text has.
constexpr std::uint64_t NoneKept = 0xFF;
struct WriteKey {
  std::uint64_t figures = 0;
  std::uint64_t place = NoneKept << 24;
};

struct RepeatedWrite {
  WriteKey key;
  char text[32] = {};  // shorter than NoneKept
  std::uint8_t endColumn = 0;
};
// The console's own state, from InitConsole on: its one owner is `Console`.
struct ConsoleState {
  std::uint8_t HeldScan = 0;  // the scan code of an extended key, for the next WaitForKey
  BreakCheck RunBreakCheck = nullptr;
  BreakCheckRuns BreakCheckFollows = BreakCheckRuns::AfterEach;
  RepeatedWrite LastWrite;
};

ConsoleState Console;

// Where the check follows only the writes with a break pending, a write without one costs no
// call: the converter makes one after every row.
[[gnu::always_inline]] inline void CheckBreak() {
  bool pending = (BreakRequested != 0) | host::SystemBreakPending();
  if (!pending && Console.BreakCheckFollows == BreakCheckRuns::WhenPending) [[likely]]
    return;
  if (Console.RunBreakCheck != nullptr) Console.RunBreakCheck();
}

// The key of a write whose text is at most as long as the kept one.
WriteKey KeyOf(std::int32_t value, std::size_t size, std::uint8_t row, std::uint8_t column) {
  return {static_cast<std::uint32_t>(value) | std::uint64_t{host::VideoChangeCount()} << 32,
          row | std::uint64_t{column} << 8 | std::uint64_t{ConsoleAttribute} << 16 |
              std::uint64_t{static_cast<std::uint8_t>(size)} << 24};
}

// The differences gathered into one test: a repeat costs a few compares and a single branch.
bool RepeatsKey(std::int32_t value, std::size_t size, std::uint8_t row, std::uint8_t column) {
  WriteKey now = KeyOf(value, size, row, column);
  return ((now.figures ^ Console.LastWrite.key.figures) |
          (now.place ^ Console.LastWrite.key.place)) == 0;
}

// An 8-byte word of `bytes`, read as it lies.
std::uint64_t WordAt(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// `text` equals the kept text of its size: a word at a time, the last word overlapping the one
// before it, so that no byte past either text is read.
bool SameAsKeptText(std::string_view text) {
  const char* kept = Console.LastWrite.text;
  std::size_t size = text.size();
  if (size < sizeof(std::uint64_t)) return std::memcmp(text.data(), kept, size) == 0;
  std::uint64_t differences = 0;
  for (std::size_t at = 0; at + sizeof(std::uint64_t) < size; at += sizeof(std::uint64_t))
    differences |= WordAt(text.data() + at) ^ WordAt(kept + at);
  std::size_t last = size - sizeof(std::uint64_t);
  return (differences | (WordAt(text.data() + last) ^ WordAt(kept + last))) == 0;
}

bool RepeatsLastWrite(std::int32_t value, std::string_view text, std::uint8_t row,
                      std::uint8_t column) {
  if (text.size() > sizeof Console.LastWrite.text) return false;
  return RepeatsKey(value, text.size(), row, column) && SameAsKeptText(text);
}

bool IsControlByte(char byte) {
  return byte == '\a' || byte == '\b' || byte == '\n' || byte == '\r';
}

// Keeps the write of `digits` and `text` made at (row, column) when repeating it only moves the
// cursor.
void RememberWrite(std::int32_t value, std::string_view digits, std::string_view text,
                   std::uint8_t row, std::uint8_t column) {
  std::size_t endColumn = column + digits.size() + text.size();
  bool kept = endColumn < host::VideoColumns() && text.size() <= sizeof Console.LastWrite.text &&
              std::none_of(text.begin(), text.end(), IsControlByte);
  Console.LastWrite.key = kept ? KeyOf(value, text.size(), row, column) : WriteKey{};
  if (!kept) return;
  std::copy(text.begin(), text.end(), Console.LastWrite.text);
  Console.LastWrite.endColumn = static_cast<std::uint8_t>(endColumn);
}

// Console text shown at once, without the break check that ends the console writes.
void EchoToConsole(std::string_view text) {
  if (PutConsoleBytes(text)) host::PresentConsole();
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

void RecordCtrlBreak() {
  BreakRequested = 1;
}

host::DosCode InitConsole(BreakCheck breakCheck, BreakCheckRuns runs) {
  ConsoleAttribute = host::ReadAttributeAtCursor() & 0x7F;
  Console.HeldScan = 0;
  BreakRequested = 0;
  Console.RunBreakCheck = breakCheck;
  Console.BreakCheckFollows = runs;
  return host::OpenConsoleDevice();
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
  PutConsoleBytes(text);
  WriteConsoleText("\r\n");
}

void WriteIntegerToConsole(std::int32_t value) {
  WriteIntegerAndTextToConsole(value, {});
}

namespace {

// The write of `value` and `text` at (row, column) that is no repeat; kept out of line, so that
// the repeat inlines into its caller.
[[gnu::noinline]] void WriteNewIntegerAndText(std::int32_t value, std::string_view text,
                                              std::uint8_t row, std::uint8_t column) {
  char buffer[16];
  char* end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  std::string_view digits(buffer, static_cast<std::size_t>(end - buffer));
  bool changed = PutConsoleBytes(digits);
  if (PutConsoleBytes(text) || changed) host::PresentConsole();
  RememberWrite(value, digits, text, row, column);
}

}  // namespace

void WriteIntegerAndTextToConsole(std::int32_t value, std::string_view text) {
  std::uint8_t row, column;
  host::ReadCursor(row, column);
  if (RepeatsLastWrite(value, text, row, column))
    host::SetCursor(row, Console.LastWrite.endColumn);
  else
    WriteNewIntegerAndText(value, text, row, column);
  host::ServiceConsoleSignals();
  CheckBreak();
}

void ClearScreen() {
  host::ScrollScreenUp(0, ConsoleAttribute);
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
  if (column < 1 || column > host::VideoColumns() || row < 1 || row > host::VideoRows())
      [[unlikely]]
    return;
  host::SetCursor(static_cast<std::uint8_t>(row - 1), static_cast<std::uint8_t>(column - 1));
}

void SetCursorPosition(std::uint8_t row, std::uint8_t column) {
  host::SetCursor(row, column);
  host::MarkScreenAddressed();
  host::PresentConsole();
}

void PresentScreenBuffer() {
  host::MarkScreenAddressed();
  host::PresentConsole();
}

std::uint8_t WaitForKey() {
  std::uint8_t result;
  if (Console.HeldScan != 0) {
    result = Console.HeldScan;
    Console.HeldScan = 0;
  } else {
    host::BiosKey key = host::ReadBiosKey();
    if (key.ch == 0 && key.scan == 0) {
      result = CtrlBreakCharacter;
    } else {
      if (key.ch == 0) Console.HeldScan = key.scan;
      result = key.ch;
    }
  }
  CheckBreak();
  return result;
}

}  // namespace runtime
