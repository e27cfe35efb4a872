#include "pure/cursor_moves.h"

#include <utility>

#include "pure/terminal_sequences.h"

namespace host {
namespace {

// Back spaces or line feeds beyond these are never shorter than a cursor step.
constexpr int MaxBackSpaces = 4;
constexpr int MaxLineFeeds = 3;
constexpr int ColumnWays = 5;
constexpr int RowWays = 3;
constexpr int Never = 1 << 20;

// The first of `ways` ways with the fewest bytes, and its bytes; way -1 where none can.
template <typename LengthOf>
std::pair<int, int> ShortestWay(int ways, LengthOf lengthOf) {
  std::pair<int, int> best{-1, Never};
  for (int way = 0; way < ways; ++way) {
    int length = lengthOf(way);
    if (length >= 0 && length < best.second) best = {way, length};
  }
  return best;
}

// The bytes of moving from column `from` (-1 unknown) to `to` by column way `way`; -1 where
// that way cannot get there.
int ColumnMoveLength(int way, int from, int to, const TerminalFeatures& caps) {
  int distance = to > from ? to - from : from - to;
  switch (way) {
    case 0:
      return from == to ? 0 : -1;
    case 1:
      return from < 0 || from == to ? -1 : CsiLength(distance);
    case 2:
      return from < 0 || to >= from || distance > MaxBackSpaces ? -1 : distance;
    case 3:
      return 1 + (to > 0 ? CsiLength(to) : 0);
    default:
      return caps.columnAddress ? CsiLength(to + 1) : -1;
  }
}

void AppendColumnMove(int way, int from, int to, std::string& out) {
  int distance = to > from ? to - from : from - to;
  switch (way) {
    case 0:
      return;
    case 1:
      return AppendCsi(out, distance, to > from ? 'C' : 'D');  // CUF/CUB
    case 2:
      out.append(static_cast<std::size_t>(distance), '\b');
      return;
    case 3:
      out += '\r';
      if (to > 0) AppendCsi(out, to, 'C');
      return;
    default:
      return AppendCsi(out, to + 1, 'G');  // HPA
  }
}

// The bytes of moving from row `from` to `to` by row way `way`; -1 where that way cannot.
int RowMoveLength(int way, int from, int to, const TerminalFeatures& caps) {
  switch (way) {
    case 0:
      return from == to ? 0 : -1;
    case 1:
      return from == to ? -1 : CsiLength(to > from ? to - from : from - to);
    default:
      return caps.rowAddress ? CsiLength(to + 1) : -1;
  }
}

void AppendRowMove(int way, int from, int to, std::string& out) {
  if (way == 1) AppendCsi(out, to > from ? to - from : from - to, to > from ? 'B' : 'A');
  if (way == 2) AppendCsi(out, to + 1, 'd');  // CUU/CUD, VPA
}

}  // namespace

CursorMove BestCursorMove(int fromRow, int fromColumn, int row, int column,
                          const TerminalFeatures& caps) {
  CursorMove best{CursorMove::Position, 0, 0, CursorPositionLength(row, column)};
  if (fromRow < 0) return best;
  // The column and the row are moved apart: the shortest of each makes the shortest pair.
  auto [columnWay, columnLength] = ShortestWay(
      ColumnWays, [&](int way) { return ColumnMoveLength(way, fromColumn, column, caps); });
  auto [rowWay, rowLength] =
      ShortestWay(RowWays, [&](int way) { return RowMoveLength(way, fromRow, row, caps); });
  if (columnWay >= 0 && rowWay >= 0 && columnLength + rowLength < best.length)
    best = {CursorMove::ColumnThenRow, columnWay, rowWay, columnLength + rowLength};
  if (row > fromRow && row - fromRow <= MaxLineFeeds) {
    int length = 1 + (row - fromRow) + (column > 0 ? CsiLength(column) : 0);
    if (length < best.length) best = {CursorMove::LineFeeds, 0, 0, length};
  }
  return best;
}

int CursorMoveLength(int fromRow, int fromColumn, int row, int column,
                     const TerminalFeatures& caps) {
  if (fromRow == row && fromColumn == column) return 0;
  return BestCursorMove(fromRow, fromColumn, row, column, caps).length;
}

void AppendCursorMove(const CursorMove& move, int fromRow, int fromColumn, int row, int column,
                      std::string& out) {
  switch (move.kind) {
    case CursorMove::Position:
      AppendCursorPosition(out, row, column);
      break;
    case CursorMove::ColumnThenRow:
      AppendColumnMove(move.columnWay, fromColumn, column, out);
      AppendRowMove(move.rowWay, fromRow, row, out);
      break;
    case CursorMove::LineFeeds:
      // The line feeds come right after CR: where the terminal's output processing turns a
      // line feed into CR LF, the column is 0 either way.
      out += '\r';
      out.append(static_cast<std::size_t>(row - fromRow), '\n');
      if (column > 0) AppendCsi(out, column, 'C');
      break;
  }
}

}  // namespace host
