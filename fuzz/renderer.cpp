// Fuzz target of the renderer: a terminal kind, a glyph set, a terminal size, a previous
// screen, a model (new, or the previous one edited, with a block of rows moved or its end
// blanked) and a cursor from the input. The terminal model is fed what the renderer
// sends for the previous screen, then for the model; it must accept every byte (only the
// sequences the kind has) and then show the model as the eye sees it, and a second update
// must send nothing. A row of the model is also drawn in line mode over a blank line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pure/screen_renderer.h"
#include "tests/support/terminal_model.h"

namespace {

using namespace host;
using namespace host::testing_terminal;

constexpr int Widths[] = {80, 79, 60, 81, 132, 1};
constexpr int Heights[] = {25, 24, 20, 26, 43, 1};

// Reads the input byte by byte; zeros once it is used up.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }
  bool Empty() const { return at_ >= size_; }
  void Fill(std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) bytes[i] = Next();
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

void Require(bool condition) {
  if (!condition) std::abort();
}

// Feeds `out` to the terminal and checks it accepted all of it and shows `model`.
void CheckScreen(MiniTerminal& terminal, const std::string& out, const std::uint8_t* model,
                 const RenderTarget& traits) {
  terminal.Feed(out);
  Require(terminal.errors.empty());
  Require(!terminal.WrapPending());
  Require(!terminal.synchronized);
  Require(terminal.WholeScreenRegion());
  Require(ScreenMismatch(terminal, model, traits).empty());
}

// Rows [top, bottom] of `previous` moved up or down by a few lines into `model`, the rows they
// leave filled with one cell from the input.
void ScrollBlock(Input& input, const std::uint8_t* previous, std::uint8_t* model) {
  int top = input.Next() % ScreenRows;
  int bottom = top + input.Next() % (ScreenRows - top);
  int lines = input.Next() % 9 - 4;
  std::uint8_t fill[CellBytes] = {input.Next(), input.Next()};
  for (int row = top; row <= bottom; ++row) {
    int from = row + lines;
    for (int c = 0; c < ScreenColumns; ++c) {
      std::uint8_t* cell = model + (row * ScreenColumns + c) * CellBytes;
      const std::uint8_t* source =
          from >= top && from <= bottom ? previous + (from * ScreenColumns + c) * CellBytes : fill;
      std::memcpy(cell, source, CellBytes);
    }
  }
}

// A window of `previous` (its place and size from the input) moved by up to 3 rows and 16
// columns into `model`, what it uncovered one cell from the input; where the input says, one
// column keeps its cells, as a scroll bar does.
void MoveWindow(Input& input, const std::uint8_t* previous, std::uint8_t* model) {
  int top = input.Next() % ScreenRows, left = input.Next() % ScreenColumns;
  int height = 1 + input.Next() % (ScreenRows - top);
  int width = 1 + input.Next() % (ScreenColumns - left);
  int down = input.Next() % 7 - 3, right = input.Next() % 33 - 16;
  int fixed = input.Next() % (ScreenColumns + 1);  // ScreenColumns: none
  std::uint8_t fill[CellBytes] = {input.Next(), input.Next()};
  for (int row = top; row < top + height; ++row)
    for (int c = left; c < left + width; ++c)
      std::memcpy(model + (row * ScreenColumns + c) * CellBytes, fill, CellBytes);
  for (int row = top; row < top + height; ++row)
    for (int c = left; c < left + width; ++c)
      if (row + down >= 0 && row + down < ScreenRows && c + right >= 0 && c + right < ScreenColumns)
        std::memcpy(model + ((row + down) * ScreenColumns + c + right) * CellBytes,
                    previous + (row * ScreenColumns + c) * CellBytes, CellBytes);
  for (int row = 0; row < ScreenRows && fixed < ScreenColumns; ++row)
    std::memcpy(model + (row * ScreenColumns + fixed) * CellBytes,
                previous + (row * ScreenColumns + fixed) * CellBytes, CellBytes);
}

// The screen from a cell on made of one cell from the input.
void BlankTail(Input& input, std::uint8_t* model) {
  int from = ((input.Next() << 8) | input.Next()) % (ScreenRows * ScreenColumns);
  std::uint8_t fill[CellBytes] = {input.Next(), input.Next()};
  for (int cell = from; cell < ScreenRows * ScreenColumns; ++cell)
    std::memcpy(model + cell * CellBytes, fill, CellBytes);
}

void CheckScreenUpdates(Input& input, const RenderTarget& traits) {
  std::uint8_t previous[ScreenBytes];
  std::uint8_t model[ScreenBytes];
  input.Fill(previous, ScreenBytes);
  int cursorRow = input.Next() % 27, cursorColumn = input.Next() % 82;
  std::uint8_t kind = input.Next();
  if (kind % 6 == 0) {
    input.Fill(model, ScreenBytes);
  } else {
    // A few edits of the previous screen, as most updates are, after a block of its rows moved,
    // two blocks by their own distances, a window moved (sideways, diagonally, with a column
    // that stays) or its end blanked (a listing scrolled, a screen cleared down to a prompt).
    std::memcpy(model, previous, ScreenBytes);
    if (kind % 6 == 2 || kind % 6 == 4) ScrollBlock(input, previous, model);
    if (kind % 6 == 4) {
      std::uint8_t once[ScreenBytes];
      std::memcpy(once, model, ScreenBytes);
      ScrollBlock(input, once, model);
    }
    if (kind % 6 == 3) BlankTail(input, model);
    if (kind % 6 == 5) MoveWindow(input, previous, model);
    for (int edits = input.Next(); edits > 0 && !input.Empty(); --edits) {
      int at = ((input.Next() << 8) | input.Next()) % static_cast<int>(ScreenBytes);
      model[at] = input.Next();
    }
  }
  MiniTerminal terminal(traits, !traits.caps.autowrapControl);
  terminal.alternateScreen = traits.caps.alternateScreen;
  terminal.Scramble();
  ShownScreen shown;
  std::string out;
  RenderScreenUpdate(shown, previous, 0, 0, traits, out);
  CheckScreen(terminal, out, previous, traits);
  out.clear();
  RenderScreenUpdate(shown, model, cursorRow, cursorColumn, traits, out);
  CheckScreen(terminal, out, model, traits);
  out.clear();
  RenderScreenUpdate(shown, model, cursorRow, cursorColumn, traits, out);
  Require(out.empty());
}

void CheckLineUpdate(Input& input, RenderTarget traits) {
  constexpr std::uint8_t ConsoleAttribute = 0x07;
  traits.height = 1;
  std::uint8_t row[RowBytes];
  input.Fill(row, RowBytes);
  MiniTerminal terminal(traits, true);
  terminal.BlankInDefaultColours();
  ShownLine line;
  ResetShownLine(line, ConsoleAttribute);
  std::string out;
  RenderLineUpdate(line, row, input.Next() % 80, ConsoleAttribute, traits, out);
  terminal.Feed(out);
  Require(terminal.errors.empty());
  Require(terminal.absoluteMoves == 0 && terminal.lineMoves == 0);
  Require(terminal.DefaultColoursInForce());
  int columns = traits.width < ScreenColumns ? traits.width : ScreenColumns;
  if (!traits.caps.lateWrap && traits.width <= ScreenColumns) --columns;  // never drawn there
  for (int column = 0; column < columns; ++column)
    Require(CellMismatch(terminal.At(0, column), row + column * CellBytes, traits, ConsoleAttribute)
                .empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input input(data, size);
  std::uint8_t choice = input.Next();
  const TerminalKind& kind = TerminalKinds[choice % std::size(TerminalKinds)];
  std::uint8_t shape = input.Next();
  const RenderTarget traits{.colours = kind.colours,
                            .glyphs = shape & 1 ? GlyphSet::Ascii : GlyphSet::Utf8,
                            .width = Widths[(shape >> 1) % std::size(Widths)],
                            .height = Heights[(shape >> 4) % std::size(Heights)],
                            .caps = kind.caps};
  CheckScreenUpdates(input, traits);
  CheckLineUpdate(input, traits);
  return 0;
}
