#pragma once
// What a screen update does before it draws the cells that still differ: blocks of rows that
// moved scrolled back into place, each by its own distance; cells that moved along their rows
// shifted back with insert and delete character; the blank end of the screen erased at once.
// Chosen by an estimate of the bytes each way takes, without drawing any of them. Pure: no I/O.
#include <array>
#include <cstdint>

#include "pure/row_moves.h"
#include "pure/screen_renderer.h"

namespace host {

inline constexpr int MaxRowScrolls = 8;

struct UpdatePlan {
  std::array<RowScroll, MaxRowScrolls> scrolls{};  // top to bottom, apart from each other
  int scrollCount = 0;
  std::array<CellShift, ScreenRows> shifts{};  // after the scrolls, on the rows they leave
  int shiftCount = 0;
  int eraseRow = -1, eraseColumn = 0;  // the screen erased from this cell on; -1: not
  // Where the plan moves or erases: at most the bytes of drawing the cells that differ without
  // it (their glyphs with ink, which every way of drawing them sends).
  int plainFloor = 0;
  // The estimate of drawing the cells that differ without moving any; 0: not made.
  int drawingEstimate = 0;
  bool Empty() const { return scrollCount == 0 && shiftCount == 0 && eraseRow < 0; }
};

// Notes in `looks` the looks of the visible rows of `cells` (in the attributes they are drawn in).
void NoteLooks(const std::uint8_t* cells, const RenderTarget& traits, RowLooks& looks);
// The same for the model: the looks of `shown`'s rows where they are known and the rows hold the
// same cells.
void NoteModelLooks(const ShownScreen& shown, const std::uint8_t* model, const RenderTarget& traits,
                    RowLooks& looks);

// The plan that the estimate finds cheapest for bringing the terminal from `shown` (valid), whose
// looks are `shownLooks`, to `model`, whose looks are `modelLooks`; the empty plan where nothing
// pays. Scrolls only where CanScrollRows, shifts only where CanShiftCells and the terminal is
// exactly as wide as the screen, erasing only where the terminal erases in colour.
UpdatePlan PlanUpdate(const ShownCells& shown, const RowLooks& shownLooks,
                      const std::uint8_t* model, const RowLooks& modelLooks,
                      const RenderTarget& traits);

// At least the bytes of drawing the cells of `model` that differ from those of a terminal whose
// looks are `shownLooks` without moving any, counted more closely than a plan's floor: also the
// cells passed between them and the colour changes that the order of drawing needs.
int PlainDrawingFloor(const RowLooks& shownLooks, const std::uint8_t* model,
                      const RowLooks& modelLooks, const RenderTarget& traits);

}  // namespace host
