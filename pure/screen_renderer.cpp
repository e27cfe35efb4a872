#include "pure/screen_renderer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <utility>

#include "pure/colours.h"
#include "pure/glyphs.h"
#include "pure/row_moves.h"
#include "pure/terminal_sequences.h"

namespace host {
namespace {

constexpr std::string_view EraseLine = "\x1b[K";   // EL: erase to the end of the line
constexpr std::string_view EraseBelow = "\x1b[J";  // ED: erase to the end of the screen
// A cursor position is at most 8 bytes: re-sending more cells than that never pays.
constexpr int MaxResentCells = 8;
// Back spaces or line feeds beyond these are never shorter than a cursor step.
constexpr int MaxBackSpaces = 4;
constexpr int MaxLineFeeds = 3;
// The changed cells ahead that a colour change may be fitted to.
constexpr int MaxLookahead = 8;
// Room for a full repaint in the common case, so that it grows the buffer once at most.
constexpr std::size_t FullRepaintBytes = ScreenRows * ScreenColumns * 4 + 1024;

int DecimalLength(int value) {
  return value >= 100 ? 3 : value >= 10 ? 2 : 1;
}

void AppendNumber(std::string& out, int value) {
  char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (count > 0) out += digits[--count];
}

// CSI n final with the parameter left out where it is the default, 1.
void AppendSequence(std::string& out, int parameter, char final) {
  out += "\x1b[";
  if (parameter != 1) AppendNumber(out, parameter);
  out += final;
}

int SequenceLength(int parameter) {
  return parameter == 1 ? 3 : 3 + DecimalLength(parameter);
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

int VisibleRows(const TerminalTraits& traits) {
  return std::clamp(traits.height, 0, ScreenRows);
}

int VisibleColumns(const TerminalTraits& traits) {
  return std::clamp(traits.width, 0, ScreenColumns);
}

bool SameCell(const std::uint8_t* a, const std::uint8_t* b) {
  return a[0] == b[0] && a[1] == b[1];
}

// What the eye tells apart of each character code's glyph: equal kinds look the same (the
// glyphs sent as one space are one kind; ASCII look-alikes are their byte), whether it has ink
// (a space and a no-break space have none: the cell shows only its background), whether an
// erase draws it (only the space: a no-break space copies differently), and each glyph's
// length in bytes.
struct GlyphLooks {
  std::array<std::uint8_t, 256> kind;
  std::array<bool, 256> ink;
  std::array<bool, 256> erasable;
  std::array<std::uint8_t, 256> length;
  std::array<std::array<char, 4>, 256> bytes;  // the glyph's first `length` bytes

  explicit GlyphLooks(GlyphSet glyphs) {
    for (int ch = 0; ch < 256; ++ch) {
      std::string_view glyph = GlyphBytes(static_cast<std::uint8_t>(ch), glyphs);
      erasable[ch] = glyph == " ";
      ink[ch] = !erasable[ch] && glyph != "\u00A0";
      kind[ch] = erasable[ch]                ? ' '
                 : glyphs == GlyphSet::Ascii ? static_cast<std::uint8_t>(glyph[0])
                                             : static_cast<std::uint8_t>(ch);
      length[ch] = static_cast<std::uint8_t>(glyph.size());
      bytes[ch] = {};
      glyph.copy(bytes[ch].data(), std::min(glyph.size(), bytes[ch].size()));
    }
  }
  bool Blank(std::uint8_t ch) const { return !ink[ch]; }
  bool Erasable(std::uint8_t ch) const { return erasable[ch]; }
};

// Built once per glyph set: every update uses them.
const GlyphLooks& LooksOf(GlyphSet glyphs) {
  static const GlyphLooks utf8(GlyphSet::Utf8);
  static const GlyphLooks ascii(GlyphSet::Ascii);
  return glyphs == GlyphSet::Utf8 ? utf8 : ascii;
}

// An odd 64-bit factor for each column (splitmix64's steps), so that a row's fingerprint tells
// where in the row each cell is.
constexpr std::array<std::uint64_t, ScreenColumns> ColumnMix = [] {
  std::array<std::uint64_t, ScreenColumns> mix{};
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  for (std::uint64_t& factor : mix) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    factor = (z ^ (z >> 31)) | 1;
  }
  return mix;
}();

// What an update does before it draws the cells: rows scrolled, and the screen erased from a
// cell on (-1: not).
struct UpdatePlan {
  RowScroll scroll;
  int eraseRow = -1, eraseColumn = 0;
};

// The plans an update tries, the one without either first.
struct UpdatePlans {
  std::array<UpdatePlan, 4> plans;
  int count = 1;
};

// One screen update: draws the model's changed cells over what `shown` says the terminal has,
// choosing for each the shortest bytes the terminal's capabilities allow.
class ScreenPainter {
 public:
  ScreenPainter(ShownScreen& shown, const std::uint8_t* model, const TerminalTraits& traits,
                std::string& out)
      : shown_(shown),
        model_(model),
        traits_(traits),
        caps_(traits.caps),
        out_(out),
        rows_(VisibleRows(traits)),
        columns_(VisibleColumns(traits)),
        visibleBits_(VisibleAttributeBits(traits.colours, traits.caps)),
        looks_(LooksOf(traits.glyphs)),
        // Without colours a cell that is neither reversed nor underlined looks as erasing leaves
        // it: see ErasableRun.
        canErase_(caps_.backColourErase || traits.colours == ColourMode::Monochrome),
        // A terminal that wraps as soon as its last column is drawn, and that cannot be told not
        // to, would scroll on the bottom-right glyph: no glyph is drawn there.
        cornerUndrawable_(!caps_.autowrapControl && !caps_.lateWrap &&
                          traits.width <= ScreenColumns && traits.height <= ScreenRows),
        solidBlocks_(traits.colours != ColourMode::Monochrome && traits.glyphs == GlyphSet::Utf8) {
    NoteInkBits();
  }

  void DrawChangedCells(bool everyCell) {
    for (int row = 0; row < rows_; ++row) {
      everyCell_ = everyCell || redrawRow_[row];
      std::size_t offset = static_cast<std::size_t>(row) * RowBytes;
      if (!everyCell_ &&
          std::memcmp(model_ + offset, shown_.cells.data() + offset, columns_ * CellBytes) == 0)
        continue;
      ScanRow(row);
      DrawChangedCellsOfRow(row);
    }
    FlushGlyphs();
  }

  // The plans worth pricing against drawing the changed cells alone: the block of rows that
  // moved scrolled back into place, the blanks that end the screen erased at once, and both.
  // Only on the alternate screen, where scrolling pushes nothing into the scrollback.
  UpdatePlans Plans(const RowLooks* model) {
    UpdatePlans found;
    if (!caps_.alternateScreen || ChangedRows(2) < 2) return found;
    UpdatePlan scroll;
    if (model != nullptr) {
      scroll.scroll = FindRowScroll(ShownLooks(), *model, rows_);
      if (scroll.scroll.lines != 0) found.plans[found.count++] = scroll;
    }
    // Erasing below is worth trying where the blanks take a row or more; on a terminal taller
    // than the screen it would also colour the rows below the picture.
    if (!caps_.eraseBelow || !canErase_ || traits_.height > ScreenRows) return found;
    int tail = BlankTailStart();
    if (tail + columns_ > rows_ * columns_ || ChangedRows(2, tail / columns_ + 1) < 2 ||
        !ErasableRun(tail / columns_, tail % columns_))
      return found;
    for (int i = 0, count = found.count; i < count; ++i) {
      UpdatePlan erase = found.plans[i];
      erase.eraseRow = tail / columns_;
      erase.eraseColumn = tail % columns_;
      found.plans[found.count++] = erase;
    }
    return found;
  }

  // The looks of the model's visible rows: those the terminal's rows have where they hold the
  // same cells.
  RowLooks ModelLooks() const {
    RowLooks model;
    for (int row = 0; row < rows_; ++row) {
      if (shown_.looksKnown && SameRow(row)) {
        model.print[row] = shown_.looks.print[row];
        model.weight[row] = shown_.looks.weight[row];
      } else {
        NoteRowLooks(model, row, model_);
      }
    }
    return model;
  }

  void Prepare(const UpdatePlan& plan) {
    if (plan.scroll.lines != 0) ScrollRows(plan.scroll);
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
  // Whether the visible part of the row holds the same cells in the model and on the terminal.
  bool SameRow(int row) const {
    std::size_t offset = static_cast<std::size_t>(row) * RowBytes;
    return std::memcmp(model_ + offset, shown_.cells.data() + offset, columns_ * CellBytes) == 0;
  }

  // The visible rows from `first` on whose cells differ from what the terminal has, counted up
  // to `enough`.
  int ChangedRows(int enough, int first = 0) const {
    int count = 0;
    for (int row = first; row < rows_ && count < enough; ++row) count += SameRow(row) ? 0 : 1;
    return count;
  }

  RowLooks ShownLooks() const {
    if (shown_.looksKnown) return shown_.looks;
    RowLooks shown;
    for (int row = 0; row < rows_; ++row) NoteRowLooks(shown, row, shown_.cells.data());
    return shown;
  }

  // The fingerprint of what the eye sees in row `row` of `cells` (the glyph's kind and the
  // attribute bits it shows), and the weight of drawing it: its cells with ink count most.
  void NoteRowLooks(RowLooks& looks, int row, const std::uint8_t* cells) const {
    const std::uint8_t* cell = cells + row * RowBytes;
    std::uint64_t print = 0;
    int weight = 1;
    for (int c = 0; c < columns_; ++c, cell += CellBytes) {
      std::uint64_t key = looks_.kind[cell[0]] | (cell[1] & ShownBits(cell)) << 8;
      print += (key + 1) * ColumnMix[c];  // no chain from column to column: it runs fast
      weight += looks_.Blank(cell[0]) ? 0 : 1;
    }
    looks.print[row] = print;
    looks.weight[row] = weight;
  }

  // The first visible cell (row * columns + column) of the blanks in one background that end
  // the visible screen; the count of visible cells where its last cell is no blank.
  int BlankTailStart() const {
    int end = rows_ * columns_;
    int at = end;
    const std::uint8_t* last = Model(rows_ - 1, columns_ - 1);
    while (at > 0) {
      const std::uint8_t* cell = Model((at - 1) / columns_, (at - 1) % columns_);
      if (!looks_.Erasable(cell[0]) || ((cell[1] ^ last[1]) & visibleBits_ & 0x70) != 0) break;
      --at;
    }
    return at;
  }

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
    for (int c = from; c < to; ++c) {
      Shown(row, c)[0] = ' ';
      Shown(row, c)[1] = static_cast<std::uint8_t>(shown_.attribute);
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

  // The attribute bits that show in a cell of glyph `ch`. The background always shows: in a
  // blink's off phase, and at the edges of a block, which terminals blend with it (a solid
  // block's is its foreground: ShownBits). A blank has no foreground and nothing that blinks.
  int InkBits(std::uint8_t ch) const { return inkBits_[ch]; }

  void NoteInkBits() {
    for (int ch = 0; ch < 256; ++ch) {
      int bits = looks_.Blank(static_cast<std::uint8_t>(ch)) ? visibleBits_ & 0x70 : visibleBits_;
      inkBits_[ch] = static_cast<std::uint8_t>(bits);
    }
  }

  // A full block that does not blink, drawn in colour, shows its foreground alone, edge to edge
  // (SolidBlockAttribute). Where the terminal has no blink, no block blinks.
  bool IsSolidBlock(const std::uint8_t* cell) const {
    return solidBlocks_ && cell[0] == 0xDB && (cell[1] & visibleBits_ & 0x80) == 0;
  }

  // The attribute bits that show in `cell`.
  int ShownBits(const std::uint8_t* cell) const {
    return IsSolidBlock(cell) ? visibleBits_ & 0x8F : InkBits(cell[0]);
  }

  bool LooksDifferent(const std::uint8_t* model, const std::uint8_t* shown) const {
    if (model[0] == shown[0] && model[1] == shown[1]) return false;
    return looks_.kind[model[0]] != looks_.kind[shown[0]] ||
           ((model[1] ^ shown[1]) & ShownBits(model)) != 0;
  }

  // Notes which cells of `row` look different from what the terminal shows. Called at the row's
  // start and after an erase, the only steps that change cells ahead of the one being drawn.
  void ScanRow(int row) {
    const std::uint8_t* model = Model(row, 0);
    const std::uint8_t* shown = Shown(row, 0);
    if (!canErase_) {
      for (int c = 0; c < columns_; ++c)
        changed_[c] = everyCell_ || LooksDifferent(model + c * CellBytes, shown + c * CellBytes);
      return;
    }
    // Where the terminal can erase, also the glyph bytes from each column to the row's end, of
    // all cells and of the changed ones, that price the erases.
    lastRun_ = {};
    changedBytesFrom_[columns_] = 0;
    glyphBytesFrom_[columns_] = 0;
    for (int c = columns_ - 1; c >= 0; --c) {
      changed_[c] = everyCell_ || LooksDifferent(model + c * CellBytes, shown + c * CellBytes);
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
    return host::AttributeChangeLength(from, to, traits_.colours, caps_);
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
    return std::min(
        Never, bytes + MoveLength(row, run.start, row, run.end) + GlyphLength(run.end, columns_));
  }

  // The bytes of ECH over the run's changed part, then of reaching the next change.
  int EraseCharactersLength(int row, const BlankRun& run, int next) {
    if (!caps_.eraseCharacters) return Never;
    return std::min(Never, SequenceLength(run.last - run.start + 1) +
                               (next < columns_ ? MoveLength(row, run.start, row, next) : 0) +
                               ChangedGlyphLength(next, columns_));
  }

  // The bytes of drawing the run's changed part, then of reaching the next change.
  int DrawLength(int row, const BlankRun& run, int next) {
    int drawnTo = run.last + 1 < traits_.width ? run.last + 1 : -1;
    return ChangedGlyphLength(run.start, run.last + 1) +
           (next < columns_ ? MoveLength(row, drawnTo, row, next) : 0) +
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
      AppendSequence(Out(), erasedTo - run.start, 'X');  // ECH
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
    AppendMove(BestMove(shown_.cursorRow, shown_.cursorColumn, row, column), shown_.cursorRow,
               shown_.cursorColumn, row, column);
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
    int move = MoveLength(shown_.cursorRow, shown_.cursorColumn, row, column) +
               AttributeChangeLength(inForce, TargetAttribute(inForce, cell, erase));
    int resend = 0;
    int attribute = inForce;
    for (int c = from; c < column && resend < move; ++c) {
      int drawn = DrawAttribute(attribute, Model(row, c));
      resend += AttributeChangeLength(attribute, drawn) + looks_.length[Model(row, c)[0]];
      attribute = drawn;
    }
    resend += AttributeChangeLength(attribute, TargetAttribute(attribute, cell, erase));
    if (resend >= move) return false;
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
    int hidden = IsSolidBlock(cell) ? 0 : visibleBits_ & ~InkBits(cell[0]);
    if (attribute == inForce || inForce < 0 || hidden == 0) return attribute;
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
    } else if (caps_.autowrapControl || caps_.lateWrap) {
      // With autowrap on, the next glyph wraps to the next row's start, where there is one.
      if (!caps_.autowrapControl && row + 1 < traits_.height) wrapPendingRow_ = row;
      // The cursor stays in the last column, some terminals with a wrap pending: only an
      // absolute column (CR, HPA, CUP) is sure to bring it to a known place.
      shown_.cursorColumn = -1;
    } else {
      shown_.cursorRow = -1;  // wrapped at once to the start of the next row
      shown_.cursorColumn = -1;
    }
  }

  // One way of moving the cursor: a column move, then a row move, or CR and line feeds down
  // to the row (then CUF), or CUP. Ways: see ColumnMoveLength and RowMoveLength.
  struct Move {
    enum Kind { Position, ColumnThenRow, LineFeeds } kind = Position;
    int columnWay = 0, rowWay = 0;
    int length = 0;
  };

  // The first of `ways` ways with the fewest bytes, and its bytes; way -1 where none can.
  template <typename LengthOf>
  static std::pair<int, int> ShortestWay(int ways, LengthOf lengthOf) {
    std::pair<int, int> best{-1, Never};
    for (int way = 0; way < ways; ++way) {
      int length = lengthOf(way);
      if (length >= 0 && length < best.second) best = {way, length};
    }
    return best;
  }

  int MoveLength(int fromRow, int fromColumn, int row, int column) const {
    if (fromRow == row && fromColumn == column) return 0;
    return BestMove(fromRow, fromColumn, row, column).length;
  }

  // The shortest move from (fromRow, fromColumn), either of them -1 when unknown, to
  // (row, column), of the ways the terminal has.
  Move BestMove(int fromRow, int fromColumn, int row, int column) const {
    Move best{Move::Position, 0, 0, CursorPositionLength(row, column)};
    if (fromRow < 0) return best;
    // The column and the row are moved apart: the shortest of each makes the shortest pair.
    auto [bestColumnWay, bestColumnLength] =
        ShortestWay(5, [&](int way) { return ColumnMoveLength(way, fromColumn, column); });
    auto [bestRowWay, bestRowLength] =
        ShortestWay(3, [&](int way) { return RowMoveLength(way, fromRow, row); });
    if (bestColumnWay >= 0 && bestRowWay >= 0 && bestColumnLength + bestRowLength < best.length)
      best = {Move::ColumnThenRow, bestColumnWay, bestRowWay, bestColumnLength + bestRowLength};
    if (row > fromRow && row - fromRow <= MaxLineFeeds) {
      int length = 1 + (row - fromRow) + (column > 0 ? SequenceLength(column) : 0);
      if (length < best.length) best = {Move::LineFeeds, 0, 0, length};
    }
    return best;
  }

  void AppendMove(const Move& move, int fromRow, int fromColumn, int row, int column) {
    switch (move.kind) {
      case Move::Position:
        AppendCursorPosition(Out(), row, column);
        break;
      case Move::ColumnThenRow:
        AppendColumnMove(move.columnWay, fromColumn, column);
        AppendRowMove(move.rowWay, fromRow, row);
        break;
      case Move::LineFeeds:
        // The line feeds come right after CR: where the terminal's output processing turns a
        // line feed into CR LF, the column is 0 either way.
        Out() += '\r';
        Out().append(static_cast<std::size_t>(row - fromRow), '\n');
        if (column > 0) AppendSequence(Out(), column, 'C');
        break;
    }
  }

  // The bytes of moving from column `from` (-1 unknown) to `to` by way 0 (none), 1 (CUF/CUB),
  // 2 (back spaces), 3 (CR, then CUF) or 4 (HPA); -1 where that way cannot get there.
  int ColumnMoveLength(int way, int from, int to) const {
    int distance = to > from ? to - from : from - to;
    switch (way) {
      case 0:
        return from == to ? 0 : -1;
      case 1:
        return from < 0 || from == to ? -1 : SequenceLength(distance);
      case 2:
        return from < 0 || to >= from || distance > MaxBackSpaces ? -1 : distance;
      case 3:
        return 1 + (to > 0 ? SequenceLength(to) : 0);
      default:
        return caps_.columnAddress ? SequenceLength(to + 1) : -1;
    }
  }

  void AppendColumnMove(int way, int from, int to) {
    int distance = to > from ? to - from : from - to;
    switch (way) {
      case 0:
        return;
      case 1:
        return AppendSequence(Out(), distance, to > from ? 'C' : 'D');  // CUF/CUB
      case 2:
        Out().append(static_cast<std::size_t>(distance), '\b');
        return;
      case 3:
        Out() += '\r';
        if (to > 0) AppendSequence(Out(), to, 'C');
        return;
      default:
        return AppendSequence(Out(), to + 1, 'G');  // HPA
    }
  }

  // The bytes of moving from row `from` to `to` by way 0 (none), 1 (CUU/CUD) or 2 (VPA); -1
  // where that way cannot get there.
  int RowMoveLength(int way, int from, int to) const {
    switch (way) {
      case 0:
        return from == to ? 0 : -1;
      case 1:
        return from == to ? -1 : SequenceLength(to > from ? to - from : from - to);
      default:
        return caps_.rowAddress ? SequenceLength(to + 1) : -1;
    }
  }

  void AppendRowMove(int way, int from, int to) {
    if (way == 1) AppendSequence(Out(), to > from ? to - from : from - to, to > from ? 'B' : 'A');
    if (way == 2) AppendSequence(Out(), to + 1, 'd');  // CUU/CUD, VPA
  }

  ShownScreen& shown_;
  const std::uint8_t* model_;
  const TerminalTraits& traits_;
  const TerminalCapabilities& caps_;
  std::string& out_;
  int rows_;
  int columns_;
  int visibleBits_;
  const GlyphLooks& looks_;
  bool canErase_;
  bool cornerUndrawable_;
  bool solidBlocks_;        // full blocks that do not blink are drawn solid (IsSolidBlock)
  bool everyCell_ = false;  // every cell of the row is drawn: its content is unknown
  std::array<bool, ScreenRows> redrawRow_{};  // rows a scroll brought in in default colours
  // Of the row being drawn: which cells look different, and the glyph bytes of those from each
  // column on.
  std::array<bool, ScreenColumns> changed_{};
  std::array<int, ScreenColumns + 1> changedBytesFrom_{};
  std::array<int, ScreenColumns + 1> glyphBytesFrom_{};
  BlankRun lastRun_{};  // the blank run found last on the row, from its first cell not yet drawn
  std::array<std::uint8_t, 256> inkBits_;  // InkBits of every character code
  std::array<char, 256> glyphBuffer_;
  std::size_t glyphCount_ = 0;
  int wrapPendingRow_ = -1;  // the row whose last column was just drawn with autowrap on
};

// Moves the line's cursor to `target` by relative steps only. After the last terminal column
// the cursor waits to wrap, and only CR brings it back to a known place.
void StepLineCursor(ShownLine& line, int target, int width, std::string& out) {
  if (target == 0 || line.column < 0 || line.column >= width) {
    out += '\r';
    if (target > 0) AppendSequence(out, target, 'C');
  } else if (target > line.column) {
    AppendSequence(out, target - line.column, 'C');
  } else {
    AppendSequence(out, line.column - target, 'D');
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
    if (bytes < 0 || bytes > SequenceLength(column - from)) return false;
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
  const TerminalTraits& traits_;
  std::string& out_;
};

}  // namespace

namespace {

// One update as `plan` says, appended to `out`; nothing where nothing differs.
void PaintUpdate(ShownScreen& shown, const std::uint8_t* model, int cursorRow, int cursorColumn,
                 const TerminalTraits& traits, const UpdatePlan& plan, std::string& out) {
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

// The update by the plan that takes the fewest bytes, the plain update on a tie: each is drawn
// on a copy of the record.
void PaintCheapest(ShownScreen& shown, const std::uint8_t* model, int cursorRow, int cursorColumn,
                   const TerminalTraits& traits, const UpdatePlans& plans, std::string& out) {
  if (plans.count == 1) {
    PaintUpdate(shown, model, cursorRow, cursorColumn, traits, plans.plans[0], out);
    return;
  }
  ShownScreen best;
  std::string bestBytes;
  for (int i = 0; i < plans.count; ++i) {
    ShownScreen trial = shown;
    std::string bytes;
    PaintUpdate(trial, model, cursorRow, cursorColumn, traits, plans.plans[i], bytes);
    if (i == 0 || bytes.size() < bestBytes.size()) {
      best = trial;
      bestBytes = std::move(bytes);
    }
  }
  shown = best;
  out += bestBytes;
}

}  // namespace

void RenderScreenUpdate(ShownScreen& shown, const std::uint8_t* model, int cursorRow,
                        int cursorColumn, const TerminalTraits& traits, std::string& out) {
  // Without colours the screen is drawn in its monochrome attributes, which `shown` keeps.
  std::array<std::uint8_t, ScreenBytes> monochrome;
  if (traits.colours == ColourMode::Monochrome) {
    for (std::size_t at = 0; at < ScreenBytes; at += CellBytes) {
      monochrome[at] = model[at];
      monochrome[at + 1] = MonochromeAttribute(model[at + 1], traits.caps);
    }
    model = monochrome.data();
  }
  // Where the terminal can scroll, the record keeps the looks of its rows: after the update
  // they are the model's.
  bool keepLooks = CanScrollRows(traits.caps);
  std::string unused;
  ScreenPainter planner(shown, model, traits, unused);
  RowLooks modelLooks;
  if (keepLooks) modelLooks = planner.ModelLooks();
  if (!shown.valid) {
    out.reserve(out.size() + FullRepaintBytes);
    PaintUpdate(shown, model, cursorRow, cursorColumn, traits, UpdatePlan{}, out);
  } else {
    UpdatePlans plans = planner.Plans(keepLooks ? &modelLooks : nullptr);
    PaintCheapest(shown, model, cursorRow, cursorColumn, traits, plans, out);
  }
  shown.looks = modelLooks;
  shown.looksKnown = keepLooks;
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
