#include "pure/line_renderer.h"

#include <algorithm>
#include <cstring>

#include "pure/glyphs.h"
#include "pure/terminal_sequences.h"

namespace host {
namespace {

// A cursor position is at most 8 bytes: re-sending more cells than that never pays.
constexpr int MaxResentCells = 8;

bool SameCell(const std::uint8_t* a, const std::uint8_t* b) {
  return a[0] == b[0] && a[1] == b[1];
}

// Moves the line's cursor to `target` by relative steps only. After the last terminal column
// the cursor waits to wrap, and only CR brings it back to a known place.
void StepLineCursor(ShownLine& line, int target, int width, std::string& out) {
  if (target == 0 || line.column < 0 || line.column >= width) {
    out += '\r';
    if (target > 0) AppendCsi(out, target, 'C');
  } else if (target > line.column) {
    AppendCsi(out, target - line.column, 'C');
  } else {
    AppendCsi(out, line.column - target, 'D');
  }
  line.column = target;
}

// One update of the terminal's current line. Cells in the console's attribute are drawn in the
// terminal's own default colours.
class LinePainter {
 public:
  LinePainter(ShownLine& line, const std::uint8_t* modelRow, std::uint8_t consoleAttribute,
              const RenderTarget& traits, std::string& out)
      : line_(line),
        model_(modelRow),
        consoleAttribute_(consoleAttribute),
        traits_(traits),
        out_(out) {}

  void DrawChangedCells(int columns) {
    for (int column = 0; column < columns; ++column) {
      if (SameCell(Model(column), line_.cells.data() + column * CellBytes)) continue;
      MoveTo(column, Drawn(Model(column)));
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

  // How the terminal draws the attribute of `cell`: the console's in the default colours; a full
  // block that does not blink solid (SolidBlockAttribute); without colour, its monochrome bits,
  // the default where it has none.
  int Drawn(const std::uint8_t* cell) const {
    std::uint8_t attribute = cell[1];
    if (attribute == consoleAttribute_) return DefaultColours;
    if (traits_.colours != ColourMode::Monochrome) {
      bool blinks = traits_.caps.blink && (attribute & 0x80) != 0;
      bool solid = cell[0] == 0xDB && traits_.glyphs == GlyphSet::Utf8 && !blinks;
      return solid ? SolidBlockAttribute(attribute, traits_.colours) : attribute;
    }
    std::uint8_t monochrome = MonochromeAttribute(attribute, traits_.caps);
    return monochrome == 0 ? DefaultColours : monochrome;
  }

  // The bytes that draw cells [from, to) again, when they are all drawn in one attribute and
  // that is the one in force or `next` (which the cell at `to` needs anyway); -1 otherwise.
  int ResendBytes(int from, int to, int next) const {
    int run = Drawn(Model(from));
    if (run != line_.attribute && run != next) return -1;
    int bytes = 0;
    for (int c = from; c < to; ++c) {
      if (Drawn(Model(c)) != run) return -1;
      bytes += static_cast<int>(GlyphBytes(Model(c)[0], traits_.glyphs).size());
    }
    return bytes;
  }

  // Reaches `column` by drawing again the few unchanged cells before it, when that takes fewer
  // bytes than a cursor step.
  bool ResendCellsUpTo(int column, int next) {
    int from = line_.column;
    if (from < 0 || from >= column || from >= traits_.width || column - from > MaxResentCells)
      return false;
    int bytes = ResendBytes(from, column, next);
    if (bytes < 0 || bytes > CsiLength(column - from)) return false;
    for (int c = from; c < column; ++c) DrawCell(c);
    return true;
  }

  void SetAttribute(const std::uint8_t* cell) {
    int drawn = Drawn(cell);
    if (drawn == line_.attribute) return;
    if (drawn == DefaultColours)
      out_ += ResetColours;
    else
      AppendAttributeChange(out_, line_.attribute, drawn, traits_.colours, traits_.caps);
    line_.attribute = drawn;
  }

  void DrawCell(int column) {
    const std::uint8_t* cell = Model(column);
    SetAttribute(cell);
    out_ += GlyphBytes(cell[0], traits_.glyphs);
    std::memcpy(line_.cells.data() + column * CellBytes, cell, CellBytes);
    line_.column = column + 1;
  }

  ShownLine& line_;
  const std::uint8_t* model_;
  std::uint8_t consoleAttribute_;
  const RenderTarget& traits_;
  std::string& out_;
};

}  // namespace

void ResetShownLine(ShownLine& line, std::uint8_t consoleAttribute) {
  for (int column = 0; column < ScreenColumns; ++column) {
    line.cells[column * CellBytes] = ' ';
    line.cells[column * CellBytes + 1] = consoleAttribute;
  }
  line.column = 0;
  line.attribute = DefaultColours;
}

void RenderLineUpdate(ShownLine& line, const std::uint8_t* modelRow, int cursorColumn,
                      std::uint8_t consoleAttribute, const RenderTarget& traits, std::string& out) {
  int columns = VisibleColumns(traits);
  LinePainter painter(line, modelRow, consoleAttribute, traits, out);
  // A terminal that wraps as soon as its last column is drawn would move to the next line:
  // that column is left as it is.
  bool wrapsAtOnce = !traits.caps.lateWrap && traits.width <= ScreenColumns;
  painter.DrawChangedCells(wrapsAtOnce ? columns - 1 : columns);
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
