#pragma once
// The cursor's moves between two cells of the mirrored screen, priced in bytes: the shortest of
// the forms the terminal has, and its bytes. Pure: no I/O.
#include <string>

#include "pure/render_target.h"

namespace host {

// One way of moving the cursor: a column move, then a row move; or CR and line feeds down to
// the row (then CUF); or CUP. The column ways: 0 none, 1 CUF/CUB, 2 back spaces, 3 CR (then CUF),
// 4 HPA; the row ways: 0 none, 1 CUU/CUD, 2 VPA.
struct CursorMove {
  enum Kind { Position, ColumnThenRow, LineFeeds } kind = Position;
  int columnWay = 0, rowWay = 0;
  int length = 0;  // in bytes
};

// The shortest move from (fromRow, fromColumn), either of them -1 where unknown, to the 0-based
// (row, column), of the ways `caps` allows. A position is always possible.
CursorMove BestCursorMove(int fromRow, int fromColumn, int row, int column,
                          const TerminalFeatures& caps);

// The bytes of the shortest move; 0 where the cursor is there already.
int CursorMoveLength(int fromRow, int fromColumn, int row, int column,
                     const TerminalFeatures& caps);

// Appends `move` (from BestCursorMove with the same cells).
void AppendCursorMove(const CursorMove& move, int fromRow, int fromColumn, int row, int column,
                      std::string& out);

}  // namespace host
