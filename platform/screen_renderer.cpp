#include "platform/screen_renderer.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/colours.h"
#include "platform/glyphs.h"

namespace host {
namespace {

constexpr std::string_view SyncBegin = "\x1b[?2026h";  // synchronized output: hold the frame
constexpr std::string_view SyncEnd = "\x1b[?2026l";    // ... and show it at once
constexpr std::string_view ShowCursor = "\x1b[?25h";
constexpr std::string_view HideCursor = "\x1b[?25l";
constexpr std::string_view ResetColours = "\x1b[0m";
// A cursor position is at most 8 bytes: re-sending more cells than that never pays.
constexpr int MaxResentCells = 8;
// Room for a full repaint in the common case, so that it grows the buffer once at most.
constexpr std::size_t FullRepaintBytes = ScreenRows * ScreenColumns * 4 + 1024;

void AppendNumber(std::string& out, int value) {
  char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (count > 0) out += digits[--count];
}

int DecimalLength(int value) {
  return value >= 100 ? 3 : value >= 10 ? 2 : 1;
}

// CUP to the 0-based (row, column); parameters that are 1 are left out.
void AppendCursorPosition(std::string& out, int row, int column) {
  out += "\x1b[";
  if (row > 0 || column > 0) AppendNumber(out, row + 1);
  if (column > 0) {
    out += ';';
    AppendNumber(out, column + 1);
  }
  out += 'H';
}

int CursorPositionLength(int row, int column) {
  if (row == 0 && column == 0) return 3;
  return 3 + DecimalLength(row + 1) + (column > 0 ? 1 + DecimalLength(column + 1) : 0);
}

// CSI n C (forward) or CSI n D (back).
void AppendCursorStep(std::string& out, int count, char direction) {
  out += "\x1b[";
  AppendNumber(out, count);
  out += direction;
}

int VisibleRows(const TerminalTraits& traits) {
  return std::clamp(traits.height, 0, ScreenRows);
}

int VisibleColumns(const TerminalTraits& traits) {
  return std::clamp(traits.width, 0, ScreenColumns);
}

bool SameCell(const std::uint8_t* a, const std::uint8_t* b) {
  return a[0] == b[0] && a[1] == b[1];
}

// How the terminal draws a cell's attribute: `defaultAttribute` in its default colours.
int DrawnAttribute(std::uint8_t attribute, int defaultAttribute) {
  return attribute == defaultAttribute ? DefaultColours : attribute;
}

// The bytes that draw cells [from, to) of `row` again, when they are all drawn in one attribute
// and that is `inForce` or `next` (which the cell at `to` needs anyway); -1 otherwise.
int ResendBytes(const std::uint8_t* row, int from, int to, int inForce, int next,
                int defaultAttribute, GlyphSet glyphs) {
  int run = DrawnAttribute(row[from * CellBytes + 1], defaultAttribute);
  if (run != inForce && run != next) return -1;
  int bytes = 0;
  for (int c = from; c < to; ++c) {
    if (DrawnAttribute(row[c * CellBytes + 1], defaultAttribute) != run) return -1;
    bytes += static_cast<int>(GlyphBytes(row[c * CellBytes], glyphs).size());
  }
  return bytes;
}

// One screen update: draws the model's changed cells over what `shown` says the terminal has.
class ScreenPainter {
 public:
  ScreenPainter(ShownScreen& shown, const std::uint8_t* model, const TerminalTraits& traits,
                std::string& out)
      : shown_(shown),
        model_(model),
        traits_(traits),
        out_(out),
        rows_(VisibleRows(traits)),
        columns_(VisibleColumns(traits)) {}

  void DrawChangedCells(bool everyCell) {
    for (int row = 0; row < rows_; ++row) {
      std::size_t offset = static_cast<std::size_t>(row) * RowBytes;
      if (!everyCell &&
          std::memcmp(model_ + offset, shown_.cells.data() + offset, columns_ * CellBytes) == 0)
        continue;
      for (int column = 0; column < columns_; ++column) {
        if (everyCell || !SameCell(Model(row, column), Shown(row, column))) {
          MoveTo(row, column, Model(row, column)[1]);
          DrawCell(row, column);
        }
      }
    }
  }

  // Shows the cursor at (row, column) when the terminal shows that cell, hides it otherwise.
  void PlaceCursor(int row, int column, bool stateKnown) {
    bool visible = row >= 0 && row < rows_ && column >= 0 && column < columns_;
    if (visible) MoveTo(row, column, shown_.attribute);
    if (stateKnown && shown_.cursorVisible == visible) return;
    out_ += visible ? ShowCursor : HideCursor;
    shown_.cursorVisible = visible;
  }

 private:
  const std::uint8_t* Model(int row, int column) const {
    return model_ + row * RowBytes + column * CellBytes;
  }
  std::uint8_t* Shown(int row, int column) {
    return shown_.cells.data() + row * RowBytes + column * CellBytes;
  }

  // `next`: the attribute of the cell drawn there, or the one in force.
  void MoveTo(int row, int column, int next) {
    if (shown_.cursorRow == row && shown_.cursorColumn == column) return;
    if (ResendCellsUpTo(row, column, next)) return;
    AppendCursorPosition(out_, row, column);
    shown_.cursorRow = row;
    shown_.cursorColumn = column;
  }

  // Reaches `column` by drawing again the few unchanged cells between the cursor and it, when
  // that takes fewer bytes than a cursor position.
  bool ResendCellsUpTo(int row, int column, int next) {
    int from = shown_.cursorColumn;
    if (shown_.cursorRow != row || from < 0 || from >= column || column - from > MaxResentCells)
      return false;
    int bytes =
        ResendBytes(Model(row, 0), from, column, shown_.attribute, next, -1, traits_.glyphs);
    if (bytes < 0 || bytes > CursorPositionLength(row, column)) return false;
    for (int c = from; c < column; ++c) DrawCell(row, c);
    return true;
  }

  void DrawCell(int row, int column) {
    const std::uint8_t* cell = Model(row, column);
    if (shown_.attribute != cell[1]) {
      AppendAttributeChange(out_, shown_.attribute, cell[1], traits_.colours);
      shown_.attribute = cell[1];
    }
    out_ += GlyphBytes(cell[0], traits_.glyphs);
    std::memcpy(Shown(row, column), cell, CellBytes);
    // With autowrap off the cursor stays on the last column; some terminals still keep a
    // pending wrap there, so its place counts as unknown.
    shown_.cursorColumn = column + 1 < traits_.width ? column + 1 : -1;
  }

  ShownScreen& shown_;
  const std::uint8_t* model_;
  const TerminalTraits& traits_;
  std::string& out_;
  int rows_;
  int columns_;
};

// Moves the line's cursor to `target` by relative steps only. After the last terminal column
// the cursor waits to wrap, and only CR brings it back to a known place.
void StepLineCursor(ShownLine& line, int target, int width, std::string& out) {
  if (target == 0 || line.column < 0 || line.column >= width) {
    out += '\r';
    if (target > 0) AppendCursorStep(out, target, 'C');
  } else if (target > line.column) {
    AppendCursorStep(out, target - line.column, 'C');
  } else {
    AppendCursorStep(out, line.column - target, 'D');
  }
  line.column = target;
}

// One update of the terminal's current line. Cells in the console's attribute are drawn in the
// terminal's own default colours.
class LinePainter {
 public:
  LinePainter(ShownLine& line, const std::uint8_t* modelRow, std::uint8_t consoleAttribute,
              const TerminalTraits& traits, std::string& out)
      : line_(line),
        model_(modelRow),
        consoleAttribute_(consoleAttribute),
        traits_(traits),
        out_(out) {}

  void DrawChangedCells(int columns) {
    for (int column = 0; column < columns; ++column) {
      if (SameCell(Model(column), line_.cells.data() + column * CellBytes)) continue;
      MoveTo(column, DrawnAttribute(Model(column)[1], consoleAttribute_));
      DrawCell(column);
    }
  }

  void RestoreDefaultColours() {
    if (line_.attribute < 0) return;
    out_ += ResetColours;
    line_.attribute = DefaultColours;
  }

  // `next`: the drawn attribute of the cell drawn there, or the one in force.
  void MoveTo(int column, int next) {
    if (line_.column == column) return;
    if (ResendCellsUpTo(column, next)) return;
    StepLineCursor(line_, column, traits_.width, out_);
  }

 private:
  const std::uint8_t* Model(int column) const { return model_ + column * CellBytes; }

  // Reaches `column` by drawing again the few unchanged cells before it, when that takes fewer
  // bytes than a cursor step.
  bool ResendCellsUpTo(int column, int next) {
    int from = line_.column;
    if (from < 0 || from >= column || from >= traits_.width || column - from > MaxResentCells)
      return false;
    int bytes =
        ResendBytes(model_, from, column, line_.attribute, next, consoleAttribute_, traits_.glyphs);
    if (bytes < 0 || bytes > 3 + DecimalLength(column - from)) return false;
    for (int c = from; c < column; ++c) DrawCell(c);
    return true;
  }

  void SetAttribute(std::uint8_t attribute) {
    int drawn = DrawnAttribute(attribute, consoleAttribute_);
    if (drawn == line_.attribute) return;
    if (drawn == DefaultColours)
      out_ += ResetColours;
    else
      AppendAttributeChange(out_, line_.attribute, attribute, traits_.colours);
    line_.attribute = drawn;
  }

  void DrawCell(int column) {
    const std::uint8_t* cell = Model(column);
    SetAttribute(cell[1]);
    out_ += GlyphBytes(cell[0], traits_.glyphs);
    std::memcpy(line_.cells.data() + column * CellBytes, cell, CellBytes);
    line_.column = column + 1;
  }

  ShownLine& line_;
  const std::uint8_t* model_;
  std::uint8_t consoleAttribute_;
  const TerminalTraits& traits_;
  std::string& out_;
};

}  // namespace

void RenderScreenUpdate(ShownScreen& shown, const std::uint8_t* model, int cursorRow,
                        int cursorColumn, const TerminalTraits& traits, std::string& out) {
  std::size_t start = out.size();
  bool wasValid = shown.valid;
  if (!wasValid) out.reserve(start + FullRepaintBytes);
  out += SyncBegin;
  ScreenPainter painter(shown, model, traits, out);
  painter.DrawChangedCells(!wasValid);
  painter.PlaceCursor(cursorRow, cursorColumn, wasValid);
  shown.valid = true;
  if (out.size() == start + SyncBegin.size()) {
    out.resize(start);
    return;
  }
  out += SyncEnd;
}

void ResetShownLine(ShownLine& line, std::uint8_t consoleAttribute) {
  for (int column = 0; column < ScreenColumns; ++column) {
    line.cells[column * CellBytes] = ' ';
    line.cells[column * CellBytes + 1] = consoleAttribute;
  }
  line.column = 0;
  line.attribute = DefaultColours;
}

void RenderLineUpdate(ShownLine& line, const std::uint8_t* modelRow, int cursorColumn,
                      std::uint8_t consoleAttribute, const TerminalTraits& traits,
                      std::string& out) {
  int columns = VisibleColumns(traits);
  LinePainter painter(line, modelRow, consoleAttribute, traits, out);
  painter.DrawChangedCells(columns);
  // The user's own colours are back before anything else writes to the terminal.
  painter.RestoreDefaultColours();
  if (columns > 0) painter.MoveTo(std::clamp(cursorColumn, 0, columns - 1), line.attribute);
}

void AppendPlainLine(const std::uint8_t* modelRow, GlyphSet glyphs, std::string& out) {
  int end = ScreenColumns;
  while (end > 0 &&
         (modelRow[(end - 1) * CellBytes] == ' ' || modelRow[(end - 1) * CellBytes] == 0))
    --end;
  for (int column = 0; column < end; ++column)
    out += GlyphBytes(modelRow[column * CellBytes], glyphs);
  out += '\n';
}

}  // namespace host
