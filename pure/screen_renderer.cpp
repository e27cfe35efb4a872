#include "pure/screen_renderer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "pure/cell_looks.h"
#include "pure/colours.h"
#include "pure/cursor_moves.h"
#include "pure/row_moves.h"
#include "pure/terminal_sequences.h"
#include "pure/update_plan.h"

namespace host {
namespace {

// A cursor position is at most 8 bytes: re-sending more cells than that never pays.
constexpr int MaxResentCells = 8;
// The fewest bytes of moving the cursor to the right along its row (CUF, HPA: CSI and a letter).
constexpr int MinimumColumnMove = 3;
// The changed cells ahead that a colour change may be fitted to.
constexpr int MaxLookahead = 8;
// Room for a full repaint in the common case, so that it grows the buffer once at most.
constexpr std::size_t FullRepaintBytes = ScreenRows * ScreenColumns * 4 + 1024;

// One screen update: draws the model's changed cells over what `shown` says the terminal has,
// choosing for each the shortest bytes the terminal's capabilities allow.
class ScreenPainter {
 public:
  ScreenPainter(ShownCells& shown, const std::uint8_t* model, const RenderTarget& traits,
                std::string& out)
      : shown_(shown),
        model_(model),
        traits_(traits),
        caps_(traits.caps),
        out_(out),
        rows_(VisibleRows(traits)),
        columns_(VisibleColumns(traits)),
        sight_(traits),
        changeLengths_(traits),
        visibleBits_(sight_.VisibleBits()),
        looks_(sight_.Looks()),
        // Without colours a cell that is neither reversed nor underlined looks as erasing leaves
        // it: see ErasableRun.
        canErase_(caps_.backColourErase || traits.colours == ColourMode::Monochrome),
        // A terminal that wraps as soon as its last column is drawn, and that cannot be told not
        // to, would scroll on the bottom-right glyph: no glyph is drawn there.
        cornerUndrawable_(!caps_.autowrapControl && !caps_.lateWrap &&
                          traits.width <= ScreenColumns && traits.height <= ScreenRows) {}

  void DrawChangedCells(bool everyCell) {
    for (int row = 0; row < rows_; ++row) {
      everyCell_ = everyCell || redrawRow_[row];
      std::size_t offset = static_cast<std::size_t>(row) * RowBytes;
      if (!everyCell_ && !cellsToRedraw_[row] &&
          std::memcmp(model_ + offset, shown_.cells.data() + offset, columns_ * CellBytes) == 0)
        continue;
      ScanRow(row);
      DrawChangedCellsOfRow(row);
    }
    FlushGlyphs();
  }

  void Prepare(const UpdatePlan& plan) {
    for (int i = 0; i < plan.scrollCount; ++i) ScrollRows(plan.scrolls[i]);
    for (int i = 0; i < plan.shiftCount; ++i) ShiftRowCells(plan.shifts[i]);
    if (plan.eraseRow >= 0) EraseToScreenEnd(plan.eraseRow, plan.eraseColumn);
  }

  // Shows the cursor at (row, column) when the terminal shows that cell, hides it otherwise
  // (where the terminal can hide it).
  void PlaceCursor(int row, int column, bool stateKnown) {
    bool visible = row >= 0 && row < rows_ && column >= 0 && column < columns_;
    if (visible) MoveTo(row, column, nullptr, false);
    if (!caps_.hideCursor) {
      shown_.cursorVisible = true;
      return;
    }
    if (stateKnown && shown_.cursorVisible == visible) return;
    Out() += visible ? ShowCursor : HideCursor;
    shown_.cursorVisible = visible;
  }

  // With autowrap on, a glyph in the last column leaves a wrap pending that the next glyph
  // would carry out (scrolling, on the bottom row); an absolute move cancels it before the
  // update ends, whatever is written to the terminal next.
  void CancelPendingWrap() {
    if (caps_.autowrapControl || shown_.cursorRow < 0 || shown_.cursorColumn >= 0) return;
    AppendCursorPosition(Out(), 0, 0);
    shown_.cursorRow = 0;
    shown_.cursorColumn = 0;
  }

 private:
  // Scrolls the rows as `scroll` says. The lines brought in are blank: in the background in
  // force where the terminal erases in it (chosen first as most of their blanks need it), else
  // in the terminal's default colours, which no cell of the model shows, so those rows are then
  // drawn whole.
  void ScrollRows(const RowScroll& scroll) {
    int count = scroll.lines > 0 ? scroll.lines : -scroll.lines;
    int first = scroll.lines > 0 ? scroll.bottom - count + 1 : scroll.top;
    bool monochrome = traits_.colours == ColourMode::Monochrome;
    if (canErase_ && !monochrome) SetAttribute(BroughtInAttribute(first, first + count));
    // Without colour the lines come in plain: known blanks only while no reverse video or
    // underline is in force.
    bool blanksKnown =
        canErase_ && (!monochrome || (shown_.attribute >= 0 && (shown_.attribute & 0x70) == 0));
    int cursorRow = AppendRowScroll(scroll, caps_, traits_.height, Out());
    shown_.cursorRow = cursorRow;
    shown_.cursorColumn = cursorRow >= 0 ? 0 : -1;
    wrapPendingRow_ = -1;
    ShiftRows(shown_.cells.data(), scroll);
    for (int row = first; row < first + count; ++row) {
      if (blanksKnown)
        BlankShownCells(row, 0, ScreenColumns);
      else
        redrawRow_[row] = true;
    }
  }

  // The attribute in force with the background most blanks of model rows [from, to) have.
  int BroughtInAttribute(int from, int to) const {
    std::array<int, 8> blanks{};
    const std::uint8_t* chosen = nullptr;
    int most = 0;
    for (int row = from; row < to; ++row) {
      for (int c = 0; c < columns_; ++c) {
        const std::uint8_t* cell = Model(row, c);
        if (!looks_.Erasable(cell[0])) continue;
        int count = ++blanks[(cell[1] >> 4) & 7];
        if (count > most) {
          most = count;
          chosen = cell;
        }
      }
    }
    if (chosen == nullptr) return shown_.attribute >= 0 ? shown_.attribute & 0xFF : 0x07;
    return EraseAttribute(shown_.attribute, chosen);
  }

  void BlankShownCells(int row, int from, int to) {
    auto attribute = static_cast<std::uint8_t>(shown_.attribute);
    const std::uint8_t four[4 * CellBytes] = {' ', attribute, ' ', attribute,
                                              ' ', attribute, ' ', attribute};
    std::uint8_t* cells = Shown(row, from);
    int count = to - from;
    for (; count >= 4; count -= 4, cells += sizeof four) std::memcpy(cells, four, sizeof four);
    if (count > 0) std::memcpy(cells, four, static_cast<std::size_t>(count) * CellBytes);
  }

  // Shifts the cells of a row back into place, each step from its own column with the cursor
  // there (a move that ends any pending wrap). The cells brought in are blank as a scroll's
  // lines are: in the background the model's first of them needs where the terminal erases in
  // it, else in the default colours, and then drawn.
  void ShiftRowCells(const CellShift& shift) {
    CharacterStep steps[2];
    bool monochrome = traits_.colours == ColourMode::Monochrome;
    for (int i = 0, count = CellShiftSteps(shift, steps); i < count; ++i) {
      const CharacterStep& step = steps[i];
      int blank = step.insert ? step.at : columns_ - step.count;
      MoveTo(shift.row, step.at, Model(shift.row, blank), true);
      if (canErase_ && !monochrome)
        SetAttribute(EraseAttribute(shown_.attribute, Model(shift.row, blank)));
      AppendCharacterShift(step.count, step.insert, caps_, Out());
      ShiftCells(Shown(shift.row, 0), step);
      bool blanksKnown = canErase_ && (!monochrome || (shown_.attribute & 0x70) == 0);
      for (int c = blank; c < blank + step.count; ++c) {
        if (blanksKnown) BlankShownCells(shift.row, c, c + 1);
        redrawCell_[shift.row][c] = !blanksKnown;
      }
      cellsToRedraw_[shift.row] = cellsToRedraw_[shift.row] || !blanksKnown;
    }
  }

  // Erases from (row, column) to the end of the screen in the background the cell there needs.
  void EraseToScreenEnd(int row, int column) {
    const std::uint8_t* first = Model(row, column);
    MoveTo(row, column, first, true);
    SetAttribute(EraseAttribute(shown_.attribute, first));
    Out() += EraseBelow;
    BlankShownCells(row, column, ScreenColumns);
    for (int r = row + 1; r < ScreenRows; ++r) BlankShownCells(r, 0, ScreenColumns);
  }

  // Glyphs are gathered and appended a run at a time; everything else is appended after them.
  void AppendGlyph(std::uint8_t ch) {
    if (glyphCount_ + 4 > glyphBuffer_.size()) FlushGlyphs();
    std::memcpy(glyphBuffer_.data() + glyphCount_, looks_.bytes[ch].data(), 4);
    glyphCount_ += looks_.length[ch];
  }
  void FlushGlyphs() {
    out_.append(glyphBuffer_.data(), glyphCount_);
    glyphCount_ = 0;
  }
  std::string& Out() {
    if (glyphCount_ > 0) FlushGlyphs();
    return out_;
  }

  const std::uint8_t* Model(int row, int column) const {
    return model_ + row * RowBytes + column * CellBytes;
  }
  std::uint8_t* Shown(int row, int column) {
    return shown_.cells.data() + row * RowBytes + column * CellBytes;
  }

  // The attribute bits that show in a cell of glyph `ch` that is not a solid block, in `cell`,
  // and whether a cell looks different from what is shown (CellSight).
  int InkBits(std::uint8_t ch) const { return sight_.InkBits(ch); }
  bool IsSolidBlock(const std::uint8_t* cell) const { return sight_.IsSolidBlock(cell); }
  int ShownBits(const std::uint8_t* cell) const { return sight_.ShownBits(cell); }
  bool LooksDifferent(const std::uint8_t* model, const std::uint8_t* shown) const {
    return sight_.Differ(model, shown);
  }

  // Notes which cells of `row` look different from what the terminal shows. Called at the row's
  // start and after an erase, the only steps that change cells ahead of the one being drawn.
  void ScanRow(int row) {
    const std::uint8_t* model = Model(row, 0);
    const std::uint8_t* shown = Shown(row, 0);
    if (!canErase_) {
      for (int c = 0; c < columns_; ++c)
        changed_[c] = everyCell_ || redrawCell_[row][c] ||
                      LooksDifferent(model + c * CellBytes, shown + c * CellBytes);
      return;
    }
    // Where the terminal can erase, also the glyph bytes from each column to the row's end, of
    // all cells and of the changed ones, that price the erases.
    lastRun_ = {};
    changedBytesFrom_[columns_] = 0;
    glyphBytesFrom_[columns_] = 0;
    for (int c = columns_ - 1; c >= 0; --c) {
      changed_[c] = everyCell_ || redrawCell_[row][c] ||
                    LooksDifferent(model + c * CellBytes, shown + c * CellBytes);
      int bytes = looks_.length[model[c * CellBytes]];
      glyphBytesFrom_[c] = glyphBytesFrom_[c + 1] + bytes;
      changedBytesFrom_[c] = changedBytesFrom_[c + 1] + (changed_[c] ? bytes : 0);
    }
    if (cornerUndrawable_ && row == rows_ - 1) {
      // No glyph may be drawn in the last cell: whatever needs one there cannot be done.
      int last = columns_ - 1;
      int corner = Never - looks_.length[model[last * CellBytes]];
      for (int c = 0; c <= last; ++c) {
        glyphBytesFrom_[c] += corner;
        if (changed_[last]) changedBytesFrom_[c] += corner;
      }
    }
  }

  // Whether the cell (on the row being drawn) still has to be drawn.
  bool Changed(int /*row*/, int column) const { return changed_[column]; }

  int NextChange(int row, int column) const {
    while (column < columns_ && !Changed(row, column)) ++column;
    return column;
  }

  bool GlyphAllowedAt(int row, int column) const {
    return !(cornerUndrawable_ && row == rows_ - 1 && column == columns_ - 1);
  }

  void DrawChangedCellsOfRow(int row) {
    int column = NextChange(row, 0);
    while (column < columns_) {
      int next = EraseBlankRun(row, column);
      if (next < 0) {
        if (GlyphAllowedAt(row, column)) {
          MoveTo(row, column, Model(row, column), false);
          DrawCell(row, column);
        }
        next = column + 1;
      }
      column = NextChange(row, next);
    }
  }

  // The attribute a cell is drawn in: the model's wherever it shows, else what is in force,
  // so that nothing the eye cannot see is sent. A solid block's background is its foreground.
  int DrawAttribute(int inForce, const std::uint8_t* cell) const {
    int wanted = IsSolidBlock(cell) ? SolidBlockAttribute(cell[1], traits_.colours) : cell[1];
    if (inForce < 0) return wanted;
    int shows = IsSolidBlock(cell) ? visibleBits_ | 0x70 : InkBits(cell[0]);
    shows |= BrightBackground;  // every cell shows its background, or its block's
    return (wanted & shows) | (inForce & ~shows);
  }

  // The attribute blanks are erased in: the cell's background; blink off, since some
  // terminals erase with it.
  static int EraseAttribute(int inForce, const std::uint8_t* cell) {
    if (inForce < 0) return cell[1] & 0x7F;
    return (inForce & 0x0F) | (cell[1] & 0x70);
  }

  int TargetAttribute(int inForce, const std::uint8_t* cell, bool erase) const {
    if (cell == nullptr) return inForce;
    return erase ? EraseAttribute(inForce, cell) : DrawAttribute(inForce, cell);
  }

  int AttributeChangeLength(int from, int to) const {
    if (from == to) return 0;
    return changeLengths_.Of(from, to);
  }

  void SetAttribute(int attribute) {
    if (shown_.attribute == attribute) return;
    AppendAttributeChange(Out(), shown_.attribute, attribute, traits_.colours, caps_);
    shown_.attribute = attribute;
  }

  // The spaces in one background from the changed cell `start` on: `last` is the last
  // changed one, `end` the first cell after them.
  struct BlankRun {
    int start, last, end;
  };

  BlankRun FindBlankRun(int row, int start) {
    // A cell inside the run found last, drawn rather than erased, starts the rest of that run.
    if (lastRun_.start < start && start < lastRun_.end) {
      lastRun_.start = start;
      return lastRun_;
    }
    lastRun_ = ScanBlankRun(row, start);
    return lastRun_;
  }

  BlankRun ScanBlankRun(int row, int start) {
    const std::uint8_t* first = Model(row, start);
    int backgroundBits = visibleBits_ & 0x70;
    BlankRun run{start, start, start};
    for (; run.end < columns_; ++run.end) {
      const std::uint8_t* cell = Model(row, run.end);
      if (!looks_.Erasable(cell[0]) || ((cell[1] ^ first[1]) & backgroundBits) != 0) break;
      if (Changed(row, run.end)) run.last = run.end;
    }
    return run;
  }

  // The cost of what cannot be done; sums that reach it are capped to it.
  static constexpr int Never = 1 << 20;

  // The glyph bytes of the cells [from, to) of the row being drawn that are changed.
  int ChangedGlyphLength(int from, int to) const {
    return changedBytesFrom_[from] - changedBytesFrom_[to];
  }

  // The glyph bytes of all the cells [from, to) of the row being drawn.
  int GlyphLength(int from, int to) const { return glyphBytesFrom_[from] - glyphBytesFrom_[to]; }

  // The bytes of EL at the run's start, with the cells after the run drawn again: Never where
  // they are too many to pay.
  int EraseLineLength(int row, const BlankRun& run) {
    constexpr int MaxRedrawnCells = 16;
    int bytes = static_cast<int>(EraseLine.size());
    if (run.end == columns_) return bytes;
    if (columns_ - run.end > MaxRedrawnCells) return Never;
    return std::min(Never, bytes + CursorMoveLength(row, run.start, row, run.end, caps_) +
                               GlyphLength(run.end, columns_));
  }

  // The bytes of ECH over the run's changed part, then of reaching the next change.
  int EraseCharactersLength(int row, const BlankRun& run, int next) {
    if (!caps_.eraseCharacters) return Never;
    return std::min(Never,
                    CsiLength(run.last - run.start + 1) +
                        (next < columns_ ? CursorMoveLength(row, run.start, row, next, caps_) : 0) +
                        ChangedGlyphLength(next, columns_));
  }

  // The bytes of drawing the run's changed part, then of reaching the next change.
  int DrawLength(int row, const BlankRun& run, int next) {
    int drawnTo = run.last + 1 < traits_.width ? run.last + 1 : -1;
    return ChangedGlyphLength(run.start, run.last + 1) +
           (next < columns_ ? CursorMoveLength(row, drawnTo, row, next, caps_) : 0) +
           ChangedGlyphLength(next, columns_);
  }

  // Erases the run of spaces that starts at the changed cell `column` with EL (drawing again
  // the few cells after it) or ECH, where that takes fewer bytes than drawing the blanks;
  // returns the column to go on from, or -1 when the run is drawn instead. Erasing leaves the
  // cursor where it was.
  int EraseBlankRun(int row, int column) {
    if (!canErase_ || !looks_.Erasable(Model(row, column)[0]) || !ErasableRun(row, column))
      return -1;
    BlankRun run = FindBlankRun(row, column);
    int next = NextChange(row, run.last + 1);
    int eraseLine = EraseLineLength(row, run);
    int eraseCharacters = EraseCharactersLength(row, run, next);
    if (std::min(eraseLine, eraseCharacters) >= DrawLength(row, run, next)) return -1;
    return Erase(row, run, eraseLine <= eraseCharacters);
  }

  // Without colours, an erase leaves plain cells, whatever the terminal's bce: a run in reverse
  // video or underlined is drawn.
  bool ErasableRun(int row, int column) const {
    return traits_.colours != ColourMode::Monochrome || (Model(row, column)[1] & 0x70) == 0;
  }

  // Erases the run, or the whole rest of the line; returns the column to go on from.
  int Erase(int row, const BlankRun& run, bool toLineEnd) {
    const std::uint8_t* first = Model(row, run.start);
    MoveTo(row, run.start, first, true);
    SetAttribute(EraseAttribute(shown_.attribute, first));
    int erasedTo = toLineEnd ? columns_ : run.last + 1;
    if (toLineEnd)
      Out() += EraseLine;
    else
      AppendCsi(Out(), erasedTo - run.start, 'X');  // ECH
    for (int c = run.start; c < erasedTo; ++c) {
      Shown(row, c)[0] = ' ';
      Shown(row, c)[1] = static_cast<std::uint8_t>(shown_.attribute);
    }
    lastRun_ = {};
    if (toLineEnd) ScanRow(row);            // the cells after the run now show blanks
    return toLineEnd ? run.end : erasedTo;  // the cells after the run are then drawn again
  }

  // Brings the cursor to (row, column), where `cell` (if any) is then drawn or erased.
  void MoveTo(int row, int column, const std::uint8_t* cell, bool erase) {
    if (shown_.cursorRow == row && shown_.cursorColumn == column) return;
    if (ResendCellsUpTo(row, column, cell, erase)) return;
    AppendCursorMove(BestCursorMove(shown_.cursorRow, shown_.cursorColumn, row, column, caps_),
                     shown_.cursorRow, shown_.cursorColumn, row, column, Out());
    shown_.cursorRow = row;
    shown_.cursorColumn = column;
    wrapPendingRow_ = -1;
  }

  // Reaches `column` by drawing again the few cells between the cursor and it, when that
  // takes fewer bytes, colour changes included, than moving the cursor. After the last column
  // of the row above, with a wrap pending, the next glyph goes to this row's start.
  bool ResendCellsUpTo(int row, int column, const std::uint8_t* cell, bool erase) {
    bool wrapping = wrapPendingRow_ >= 0 && row == wrapPendingRow_ + 1 && !erase;
    int from = wrapping ? 0 : shown_.cursorColumn;
    if ((!wrapping && shown_.cursorRow != row) || from < 0 || column - from > MaxResentCells ||
        from > column || (from == column && (!wrapping || cell == nullptr)))
      return false;
    int inForce = shown_.attribute;
    int resend = 0;
    int attribute = inForce;
    for (int c = from; c < column; ++c) {
      int drawn = DrawAttribute(attribute, Model(row, c));
      resend += AttributeChangeLength(attribute, drawn) + looks_.length[Model(row, c)[0]];
      attribute = drawn;
    }
    resend += AttributeChangeLength(attribute, TargetAttribute(attribute, cell, erase));
    int change = AttributeChangeLength(inForce, TargetAttribute(inForce, cell, erase));
    // A move along the row is a CSI and its letter at least: fewer bytes need no other price.
    if (wrapping || resend >= MinimumColumnMove + change) {
      int move = CursorMoveLength(shown_.cursorRow, shown_.cursorColumn, row, column, caps_);
      if (resend >= move + change) return false;
    }
    shown_.cursorRow = row;
    shown_.cursorColumn = from;
    for (int c = from; c < column; ++c) DrawCell(row, c);
    return true;
  }

  // Where a colour change is sent anyway, the parts of it this cell does not show are best
  // set to what the next changed cells that show them need, when that saves changes there.
  int AttributeWithNextInMind(const std::uint8_t* cell, int row, int column) {
    int inForce = shown_.attribute;
    int attribute = DrawAttribute(inForce, cell);
    if (attribute == inForce || inForce < 0) return attribute;  // most cells: no change
    return AttributeFittedAhead(cell, row, column, inForce, attribute);
  }
  [[gnu::noinline]] int AttributeFittedAhead(const std::uint8_t* cell, int row, int column,
                                             int inForce, int attribute) {
    int hidden = IsSolidBlock(cell) ? 0 : visibleBits_ & ~InkBits(cell[0]);
    if (hidden == 0) return attribute;
    int ahead[MaxLookahead];
    int count = 0;
    int alternative = attribute;
    for (int c = column + 1; c < columns_ && count < MaxLookahead && hidden != 0; ++c) {
      if (!Changed(row, c)) continue;
      const std::uint8_t* next = Model(row, c);
      int shows = ShownBits(next) & hidden;
      alternative = (alternative & ~shows) | (next[1] & shows);
      hidden &= ~shows;
      ahead[count++] = c;
    }
    if (alternative == attribute) return attribute;
    auto cost = [&](int chosen) {
      int bytes = AttributeChangeLength(inForce, chosen);
      for (int i = 0; i < count; ++i) {
        int drawn = DrawAttribute(chosen, Model(row, ahead[i]));
        bytes += AttributeChangeLength(chosen, drawn);
        chosen = drawn;
      }
      return bytes;
    };
    return cost(alternative) < cost(attribute) ? alternative : attribute;
  }

  void DrawCell(int row, int column) {
    const std::uint8_t* cell = Model(row, column);
    SetAttribute(AttributeWithNextInMind(cell, row, column));
    AppendGlyph(cell[0]);
    Shown(row, column)[0] = cell[0];
    Shown(row, column)[1] = static_cast<std::uint8_t>(shown_.attribute);
    wrapPendingRow_ = -1;
    if (column + 1 < traits_.width) {
      shown_.cursorColumn = column + 1;
    } else if (caps_.autowrapControl) {
      // Autowrap is off: the cursor stays in the last column, and the next glyph overwrites it.
      shown_.cursorColumn = column;
    } else if (caps_.lateWrap) {
      // With autowrap on, the next glyph wraps to the next row's start, where there is one.
      if (row + 1 < traits_.height) wrapPendingRow_ = row;
      // The cursor stays in the last column with a wrap pending, which some terminals end on a
      // relative move and others do not: only an absolute column (CR, HPA, CUP) is sure to bring
      // it to a known place.
      shown_.cursorColumn = -1;
    } else {
      shown_.cursorRow = -1;  // wrapped at once to the start of the next row
      shown_.cursorColumn = -1;
    }
  }

  ShownCells& shown_;
  const std::uint8_t* model_;
  const RenderTarget& traits_;
  const TerminalFeatures& caps_;
  std::string& out_;
  int rows_;
  int columns_;
  CellSight sight_;
  mutable AttributeChangeLengths changeLengths_;
  int visibleBits_;
  const GlyphLooks& looks_;
  bool canErase_;
  bool cornerUndrawable_;
  bool everyCell_ = false;  // every cell of the row is drawn: its content is unknown
  std::array<bool, ScreenRows> redrawRow_{};  // rows a scroll brought in in default colours
  // Cells a shift brought in in default colours.
  std::array<std::array<bool, ScreenColumns>, ScreenRows> redrawCell_{};
  std::array<bool, ScreenRows> cellsToRedraw_{};  // rows with such cells
  // Of the row being drawn: which cells look different, and the glyph bytes of those from each
  // column on.
  std::array<bool, ScreenColumns> changed_{};
  std::array<int, ScreenColumns + 1> changedBytesFrom_{};
  std::array<int, ScreenColumns + 1> glyphBytesFrom_{};
  BlankRun lastRun_{};  // the blank run found last on the row, from its first cell not yet drawn
  std::array<char, 256> glyphBuffer_;
  std::size_t glyphCount_ = 0;
  int wrapPendingRow_ = -1;  // the row whose last column was just drawn with autowrap on
};

// One update as `plan` says, appended to `out`; nothing where nothing differs.
void PaintUpdate(ShownCells& shown, const std::uint8_t* model, int cursorRow, int cursorColumn,
                 const RenderTarget& traits, const UpdatePlan& plan, std::string& out) {
  std::size_t start = out.size();
  bool wasValid = shown.valid;
  out += SyncBegin;
  ScreenPainter painter(shown, model, traits, out);
  painter.Prepare(plan);
  painter.DrawChangedCells(!wasValid);
  painter.PlaceCursor(cursorRow, cursorColumn, wasValid);
  painter.CancelPendingWrap();
  shown.valid = true;
  if (out.size() == start + SyncBegin.size()) {
    out.resize(start);
    return;
  }
  out += SyncEnd;
}

// One update as `plan` says, unless drawing the cells that differ without it sends fewer bytes:
// the plan is chosen by an estimate. Drawn without it only where the plan's bytes exceed what
// drawing without it sends at least.
void PaintPlannedUpdate(ShownCells& shown, const RowLooks& shownLooks, const std::uint8_t* model,
                        const RowLooks& modelLooks, int cursorRow, int cursorColumn,
                        const RenderTarget& traits, const UpdatePlan& plan, std::string& out) {
  std::size_t start = out.size();
  ShownCells before = shown;
  PaintUpdate(shown, model, cursorRow, cursorColumn, traits, plan, out);
  std::size_t planned = out.size() - start;
  if (planned <= static_cast<std::size_t>(plan.plainFloor)) return;
  // Else the floor is counted more closely, which costs less than drawing again, where it may
  // be high enough: it comes to 0.75-0.9 of the estimate.
  if (planned * 5 <= static_cast<std::size_t>(plan.drawingEstimate) * 4 &&
      planned <= static_cast<std::size_t>(PlainDrawingFloor(shownLooks, model, modelLooks, traits)))
    return;
  ShownCells drawnShown = before;
  std::string drawn;
  PaintUpdate(drawnShown, model, cursorRow, cursorColumn, traits, UpdatePlan{}, drawn);
  if (drawn.size() >= planned) return;
  out.resize(start);
  out += drawn;
  shown = drawnShown;
}

// Whether at least two visible rows differ between the model and what the terminal shows: only
// then can moving rows or erasing the screen's end pay.
bool SeveralRowsDiffer(const ShownScreen& shown, const std::uint8_t* model,
                       const RenderTarget& traits) {
  int count = 0;
  std::size_t bytes = static_cast<std::size_t>(VisibleColumns(traits)) * CellBytes;
  for (int row = 0; row < VisibleRows(traits) && count < 2; ++row) {
    std::size_t offset = static_cast<std::size_t>(row) * RowBytes;
    count += std::memcmp(model + offset, shown.cells.data() + offset, bytes) == 0 ? 0 : 1;
  }
  return count >= 2;
}

}  // namespace

void RenderScreenUpdate(ShownScreen& shown, const std::uint8_t* model, int cursorRow,
                        int cursorColumn, const RenderTarget& traits, std::string& out) {
  // Without colours the screen is drawn in its monochrome attributes, which `shown` keeps.
  std::array<std::uint8_t, ScreenBytes> monochrome;
  if (traits.colours == ColourMode::Monochrome) {
    for (std::size_t at = 0; at < ScreenBytes; at += CellBytes) {
      monochrome[at] = model[at];
      monochrome[at + 1] = MonochromeAttribute(model[at + 1], traits.caps);
    }
    model = monochrome.data();
  }
  // Where the terminal can move rows or cells, the record keeps the looks of its rows: after
  // the update they are the model's.
  bool keepLooks = CanScrollRows(traits.caps) || CanShiftCells(traits.caps);
  bool plan = shown.valid && traits.caps.alternateScreen && SeveralRowsDiffer(shown, model, traits);
  RowLooks& modelLooks = shown.NextLooks();
  if (keepLooks || plan) NoteModelLooks(shown, model, traits, modelLooks);
  if (!shown.valid) out.reserve(out.size() + FullRepaintBytes);
  if (plan && !shown.looksKnown) NoteLooks(shown.cells.data(), traits, shown.Looks());
  UpdatePlan chosen =
      plan ? PlanUpdate(shown, shown.Looks(), model, modelLooks, traits) : UpdatePlan{};
  if (chosen.Empty()) {
    PaintUpdate(shown, model, cursorRow, cursorColumn, traits, chosen, out);
  } else {
    PaintPlannedUpdate(shown, shown.Looks(), model, modelLooks, cursorRow, cursorColumn, traits,
                       chosen, out);
  }
  if (keepLooks) shown.shownLooks = 1 - shown.shownLooks;
  shown.looksKnown = keepLooks;
}

}  // namespace host
