// Any bytes written to the console from any cursor position: every store lands inside video
// memory (AddressSanitizer sees the rest), the cursor never leaves the screen, nor moves further
// off it when it started off it, a cursor on the screen leaves the memory behind the screen
// alone, every bell and line feed is queued, and the bytes written in two pieces leave what they
// leave all at once.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "common/console_output.h"
#include "fuzz/fuzz_check.h"
#include "pure/video_memory.h"

using namespace runtime;

namespace {

// The model after a write: video memory, cursor, queue and the row-changed mark.
struct ModelState {
  std::array<std::uint8_t, host::VideoMemoryBytes> memory;
  std::uint8_t row = 0, column = 0;
  std::vector<host::ConsoleChange> changes;
  bool rowChanged = false;
};

bool SameChange(const host::ConsoleChange& a, const host::ConsoleChange& b) {
  return a.kind == b.kind && a.row == b.row && a.column == b.column && a.cells == b.cells;
}

bool SameState(const ModelState& a, const ModelState& b) {
  return a.memory == b.memory && a.row == b.row && a.column == b.column &&
         a.rowChanged == b.rowChanged &&
         std::equal(a.changes.begin(), a.changes.end(), b.changes.begin(), b.changes.end(),
                    SameChange);
}

void Capture(ModelState& state) {
  std::memcpy(state.memory.data(), host::VideoMemory, host::VideoMemoryBytes);
  host::ReadCursor(state.row, state.column);
  auto changes = host::QueuedConsoleChanges();
  state.changes.assign(changes.begin(), changes.end());
  state.rowChanged = host::CursorRowChangedSinceLineFeed();
}

// True when the memory behind the screen is as the machine starts: blanks in attribute 07h.
bool BehindScreenBlank(const ModelState& state) {
  for (std::size_t at = host::ScreenBytes; at < host::VideoMemoryBytes; at += 2)
    if (state.memory[at] != ' ' || state.memory[at + 1] != 0x07) return false;
  return true;
}

// Two states kept between runs, so that a run asks for no large memory.
ModelState Whole, Pieces;

// The model as the machine starts, with the cursor and the console's attribute of the case.
void Start(std::uint8_t row, std::uint8_t column, std::uint8_t attribute) {
  host::ResetVideoModel();
  host::SetCursor(row, column);
  ConsoleAttribute = attribute;
}

std::size_t Count(std::string_view bytes, char byte) {
  return static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), byte));
}

std::size_t CountChanges(const ModelState& state, host::ConsoleChange::Kind kind) {
  return static_cast<std::size_t>(std::count_if(state.changes.begin(), state.changes.end(),
                                                [kind](const auto& c) { return c.kind == kind; }));
}

}  // namespace

// Four bytes of header: the cursor's row and column, the console's attribute, where the bytes
// are split in two; the rest is written.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::uint8_t row = data[0], column = data[1], attribute = data[2];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 4), size - 4);
  const std::size_t split = bytes.empty() ? 0 : data[3] % (bytes.size() + 1);

  Start(row, column, attribute);
  PutConsoleBytes(bytes);
  Capture(Whole);
  const ModelState& whole = Whole;

  FuzzCheck(whole.row <= std::max<int>(row, host::ScreenRows - 1),
            "the cursor never moves below the screen, nor further below it");
  FuzzCheck(whole.column <= std::max<int>(column, host::ScreenColumns - 1),
            "the cursor never moves right of the screen, nor further right of it");
  if (row < host::ScreenRows && column < host::ScreenColumns) {
    FuzzCheck(BehindScreenBlank(whole),
              "from a cursor on the screen, the memory behind the screen is left alone");
  }
  FuzzCheck(CountChanges(whole, host::ConsoleChange::Kind::Bell) == Count(bytes, '\a'),
            "every bell is queued");
  FuzzCheck(CountChanges(whole, host::ConsoleChange::Kind::RowFinished) >= Count(bytes, '\n'),
            "every line feed finishes a row");

  Start(row, column, attribute);
  PutConsoleBytes(bytes.substr(0, split));
  PutConsoleBytes(bytes.substr(split));
  Capture(Pieces);
  FuzzCheck(SameState(Pieces, whole), "two pieces leave what the whole leaves");
  return 0;
}
