#include "pure/row_moves.h"

#include <cstdlib>
#include <cstring>

#include "pure/terminal_sequences.h"

namespace host {
namespace {

// `count` lines inserted or deleted at the cursor: the single form, or the counted one.
bool AppendLines(std::string& out, int count, char final, bool single, bool counted) {
  if (count == 1 && single) {
    AppendCsi(out, 1, final);  // il1, dl1
  } else if (counted) {
    AppendCsi(out, count, final, true);  // il, dl
  } else if (single) {
    for (int i = 0; i < count; ++i) AppendCsi(out, 1, final);
  } else {
    return false;
  }
  return true;
}

// The scroll with insert and delete line: the lines deleted at one end of the block, then as
// many inserted at the other, which brings the rows below it back in place (deleting first, so
// that none of them falls off the terminal's bottom); at the terminal's bottom the delete (up)
// or the insert (down) alone does. Returns the cursor's row, or -2 where the terminal cannot.
int InsertDeleteScroll(const RowScroll& scroll, const TerminalFeatures& caps, int terminalRows,
                       std::string& out) {
  const int count = std::abs(scroll.lines);
  const bool toBottom = scroll.bottom >= terminalRows - 1;
  const int deleteRow = scroll.lines > 0 ? scroll.top : scroll.bottom - count + 1;
  const int insertRow = scroll.lines > 0 ? scroll.bottom - count + 1 : scroll.top;
  int cursorRow = -2;
  for (int step = 0; step < 2; ++step) {
    bool deleting = step == 0;
    if (toBottom && deleting != (scroll.lines > 0)) continue;
    int row = deleting ? deleteRow : insertRow;
    AppendCursorPosition(out, row, 0);
    bool done = deleting ? AppendLines(out, count, 'M', caps.deleteLine, caps.deleteLines)
                         : AppendLines(out, count, 'L', caps.insertLine, caps.insertLines);
    if (!done) return -2;
    cursorRow = row;
  }
  return cursorRow;
}

// The scroll with a scrolling region and index or reverse index (or their counted forms), the
// region reset after it. A region as large as the terminal needs none for the counted forms.
bool RegionScroll(const RowScroll& scroll, const TerminalFeatures& caps, int terminalRows,
                  std::string& out) {
  const bool up = scroll.lines > 0;
  const int count = std::abs(scroll.lines);
  const bool single = up ? caps.index : caps.reverseIndex;
  const bool counted = up ? caps.indexCount : caps.reverseIndexCount;
  const char final = up ? 'S' : 'T';  // SU, SD
  const bool wholeTerminal = scroll.top == 0 && scroll.bottom >= terminalRows - 1;
  if (wholeTerminal && counted) {
    AppendCsi(out, count, final, true);
    return true;
  }
  if (!caps.scrollRegion || !(single || counted)) return false;
  AppendScrollRegion(out, scroll.top, scroll.bottom);
  // One index per line where that is shorter: a line feed at the region's bottom (in its first
  // column, so that output processing that adds a CR changes nothing), ESC M at its top.
  const int singleBytes = count * (up ? 1 : 2);
  const int countedBytes = CsiLength(count, true);
  if (single && (!counted || singleBytes <= countedBytes)) {
    AppendCursorPosition(out, up ? scroll.bottom : scroll.top, 0);
    for (int i = 0; i < count; ++i) out += up ? std::string_view("\n") : ReverseIndex;
  } else {
    AppendCursorPosition(out, scroll.top, 0);
    AppendCsi(out, count, final, true);
  }
  out += ResetScrollRegion;
  return true;
}

}  // namespace

bool CanScrollRows(const TerminalFeatures& caps) {
  if (!caps.alternateScreen) return false;
  const bool region = caps.scrollRegion && (caps.index || caps.indexCount) &&
                      (caps.reverseIndex || caps.reverseIndexCount);
  const bool lines = (caps.insertLine || caps.insertLines) && (caps.deleteLine || caps.deleteLines);
  return region || lines;
}

int AppendRowScroll(const RowScroll& scroll, const TerminalFeatures& caps, int terminalRows,
                    std::string& out) {
  std::string viaRegion, viaLines;
  bool region = RegionScroll(scroll, caps, terminalRows, viaRegion);
  int linesCursor = InsertDeleteScroll(scroll, caps, terminalRows, viaLines);
  if (linesCursor >= -1 && (!region || viaLines.size() <= viaRegion.size())) {
    out += viaLines;
    return linesCursor;
  }
  out += viaRegion;
  return -1;
}

bool CanShiftCells(const TerminalFeatures& caps) {
  return caps.alternateScreen && (caps.insertCharacter || caps.insertCharacters) &&
         (caps.deleteCharacter || caps.deleteCharacters);
}

int CharacterShiftLength(int count, bool insert, const TerminalFeatures& caps) {
  const bool single = insert ? caps.insertCharacter : caps.deleteCharacter;
  const bool counted = insert ? caps.insertCharacters : caps.deleteCharacters;
  const int singles = single ? 3 * count : -1;
  const int countedBytes = counted ? CsiLength(count, true) : -1;
  if (singles < 0 || (countedBytes >= 0 && countedBytes < singles)) return countedBytes;
  return singles;
}

void AppendCharacterShift(int count, bool insert, const TerminalFeatures& caps, std::string& out) {
  const char final = insert ? '@' : 'P';  // ICH, DCH
  const bool single = insert ? caps.insertCharacter : caps.deleteCharacter;
  if (single && CharacterShiftLength(count, insert, caps) == 3 * count) {
    for (int i = 0; i < count; ++i) AppendCsi(out, 1, final);  // ich1, dch1
  } else {
    AppendCsi(out, count, final, true);  // ich, dch
  }
}

int CellShiftSteps(const CellShift& shift, CharacterStep* steps) {
  const int count = std::abs(shift.columns);
  if (shift.columns > 0) {
    steps[0] = {shift.left, count, true};
    steps[1] = {shift.right + count + 1, count, false};
  } else {
    steps[0] = {shift.left - count, count, false};
    steps[1] = {shift.right - count + 1, count, true};
  }
  return shift.restore ? 2 : 1;
}

namespace {

// Shifts a row of 80 cells of `Unit` as `step` does on the terminal.
template <std::size_t Size, typename Unit>
int ShiftUnits(Unit* row, const CharacterStep& step) {
  Unit* at = row + step.at * Size;
  const int moved = ScreenColumns - step.at - step.count;
  const std::size_t bytes = static_cast<std::size_t>(moved) * Size * sizeof(Unit);
  if (moved > 0 && step.insert) std::memmove(at + step.count * Size, at, bytes);
  if (moved > 0 && !step.insert) std::memmove(at, at + step.count * Size, bytes);
  return step.insert ? step.at : ScreenColumns - step.count;
}

}  // namespace

int ShiftCells(std::uint8_t* row, const CharacterStep& step) {
  return ShiftUnits<CellBytes>(row, step);
}

int ShiftCells(std::uint16_t* row, const CharacterStep& step) {
  return ShiftUnits<1>(row, step);
}

int ShiftRows(std::uint8_t* cells, const RowScroll& scroll) {
  const int count = std::abs(scroll.lines);
  const int kept = scroll.bottom - scroll.top + 1 - count;
  std::uint8_t* top = cells + scroll.top * RowBytes;
  if (kept <= 0) return scroll.top;
  if (scroll.lines > 0) {
    std::memmove(top, top + count * RowBytes, static_cast<std::size_t>(kept) * RowBytes);
    return scroll.bottom - count + 1;
  }
  std::memmove(top + count * RowBytes, top, static_cast<std::size_t>(kept) * RowBytes);
  return scroll.top;
}

}  // namespace host
