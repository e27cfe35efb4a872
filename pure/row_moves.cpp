#include "pure/row_moves.h"

#include <cstdlib>
#include <cstring>
#include <limits>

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
int InsertDeleteScroll(const RowScroll& scroll, const TerminalCapabilities& caps, int terminalRows,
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
bool RegionScroll(const RowScroll& scroll, const TerminalCapabilities& caps, int terminalRows,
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

bool CanScrollRows(const TerminalCapabilities& caps) {
  if (!caps.alternateScreen) return false;
  const bool region = caps.scrollRegion && (caps.index || caps.indexCount) &&
                      (caps.reverseIndex || caps.reverseIndexCount);
  const bool lines = (caps.insertLine || caps.insertLines) && (caps.deleteLine || caps.deleteLines);
  return region || lines;
}

RowScroll FindRowScroll(const RowLooks& shown, const RowLooks& model, int rows) {
  // What bringing each row in blank loses: its weight where it is in place now.
  std::array<int, ScreenRows + 1> lost{};
  for (int r = 0; r < rows; ++r)
    lost[r + 1] = lost[r] + (model.print[r] == shown.print[r] ? model.weight[r] : 0);
  // A scroll costs a dozen bytes or two: a block that gains less never pays.
  constexpr int MinimumGain = 16;
  RowScroll best;
  int bestScore = MinimumGain - 1;
  // The shifts by which some row out of place would come into place: only those can gain.
  std::array<bool, 2 * ScreenRows> gains{};
  for (int r = 0; r < rows; ++r) {
    if (model.print[r] == shown.print[r]) continue;
    for (int from = 0; from < rows; ++from)
      if (model.print[r] == shown.print[from]) gains[from - r + ScreenRows] = true;
  }
  for (int distance = 1; distance < rows; ++distance) {
    for (int shift : {distance, -distance}) {
      if (!gains[shift + ScreenRows]) continue;
      // Model row r would show what the terminal has in row r + shift. The best block [a, b]
      // by its gain, less what the rows it brings in lose: those after it (up) or before it.
      const int first = shift > 0 ? 0 : distance, last = shift > 0 ? rows - 1 - distance : rows - 1;
      int sum = 0, bestStart = std::numeric_limits<int>::min(), start = first;
      for (int b = first; b <= last; ++b) {
        int startValue = -sum - (shift < 0 ? lost[b] - lost[b - distance] : 0);
        if (startValue > bestStart) {
          bestStart = startValue;
          start = b;
        }
        bool inPlace = model.print[b] == shown.print[b];
        bool matches = model.print[b] == shown.print[b + shift];
        sum += matches ? (inPlace ? 0 : model.weight[b]) : (inPlace ? -model.weight[b] : 0);
        int score = sum + bestStart - (shift > 0 ? lost[b + 1 + distance] - lost[b + 1] : 0);
        if (score > bestScore) {
          bestScore = score;
          best = shift > 0 ? RowScroll{start, b + distance, distance}
                           : RowScroll{start - distance, b, -distance};
        }
      }
    }
  }
  return best;
}

int AppendRowScroll(const RowScroll& scroll, const TerminalCapabilities& caps, int terminalRows,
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
