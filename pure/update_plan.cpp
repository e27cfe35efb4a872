#include "pure/update_plan.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "pure/cell_looks.h"
#include "pure/colours.h"
#include "pure/terminal_sequences.h"

namespace host {
namespace {

// The cost of what cannot be done; sums of a screen's rows of it stay far below overflow.
constexpr int Never = 1 << 20;
// The distances tried: rows that moved by one of the few distances most rows vote for; cells
// that moved along their rows by up to MaxSideways columns, with rows up to MaxSidewaysRows.
constexpr int MaxDistances = 4;
constexpr int MaxSidewaysMoves = 3;
constexpr int MaxSideways = 16;
constexpr int MaxSidewaysRows = 3;
// Cells in a row that must look alike for a sideways move to be tried, and the run of cells
// unlike that ends the block that moved.
constexpr int SidewaysEvidence = 4;
constexpr int SidewaysBreak = 4;
// A scroll's own bytes, about: the region, a position, an index, the region reset.
constexpr int ScrollBytes = 14;
constexpr int MinimumVotes = 16;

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

// How the eye compares cells on this terminal: the glyph's kind and the attribute bits it shows.
class CellEye {
 public:
  explicit CellEye(const RenderTarget& traits)
      : looks_(LooksOf(traits.glyphs)), visibleBits_(VisibleAttributeBits(traits.colours, traits.caps)) {
    for (int ch = 0; ch < 256; ++ch)
      inkBits_[ch] = static_cast<std::uint8_t>(
          looks_.Blank(static_cast<std::uint8_t>(ch)) ? visibleBits_ & 0x70 : visibleBits_);
  }
  bool Differ(const std::uint8_t* a, const std::uint8_t* b) const {
    if (a[0] == b[0] && a[1] == b[1]) return false;
    return looks_.kind[a[0]] != looks_.kind[b[0]] || ((a[1] ^ b[1]) & inkBits_[a[0]]) != 0;
  }
  int Ink(std::uint8_t ch) const { return inkBits_[ch]; }
  const GlyphLooks& Looks() const { return looks_; }

  // The fingerprint of what the eye sees in `columns` cells, and the weight of drawing them:
  // cells with ink count most.
  void NoteRow(RowLooks& looks, int row, const std::uint8_t* cell, int columns) const {
    std::uint64_t print = 0;
    int weight = 1;
    for (int c = 0; c < columns; ++c, cell += CellBytes) {
      std::uint64_t key = looks_.kind[cell[0]] | (cell[1] & inkBits_[cell[0]]) << 8;
      print += (key + 1) * ColumnMix[c];  // no chain from column to column: it runs fast
      weight += looks_.Blank(cell[0]) ? 0 : 1;
    }
    looks.print[row] = print;
    looks.weight[row] = weight;
  }

 private:
  const GlyphLooks& looks_;
  int visibleBits_;
  std::array<std::uint8_t, 256> inkBits_;
};

// A row's way of coming into place: from the terminal's row `row + distance`, with a shift of
// its cells or none.
struct RowWay {
  int cost = Never;
  CellShift shift;  // columns 0: none
};

class Planner {
 public:
  Planner(const ShownScreen& shown, const std::uint8_t* model, const RowLooks& modelLooks,
          const RenderTarget& traits)
      : shown_(shown),
        model_(model),
        modelLooks_(modelLooks),
        traits_(traits),
        caps_(traits.caps),
        eye_(traits),
        rows_(VisibleRows(traits)),
        columns_(VisibleColumns(traits)),
        // Without colours a plain cell looks as erasing leaves it, whatever the terminal's bce.
        erases_(caps_.backColourErase || traits.colours == ColourMode::Monochrome),
        scrolls_(CanScrollRows(caps_)),
        shifts_(CanShiftCells(caps_) && traits.width == ScreenColumns) {
    if (shown.looksKnown) {
      shownLooks_ = shown.looks;
    } else {
      for (int r = 0; r < rows_; ++r) eye_.NoteRow(shownLooks_, r, Shown(r), columns_);
    }
  }

  UpdatePlan Plan() {
    UpdatePlan plan;
    FindDistances();
    if (scrolls_ || shifts_) PlanMoves(plan);
    PlanErase(plan);
    return plan;
  }

 private:
  const std::uint8_t* Model(int row) const { return model_ + row * RowBytes; }
  const std::uint8_t* Shown(int row) const { return shown_.cells.data() + row * RowBytes; }
  bool InPlace(int row) const { return modelLooks_.print[row] == shownLooks_.print[row]; }

  // About the bytes of drawing model row `row` over `shown` (every cell where null): a move to
  // each run of changed cells, the colour changes, the glyphs, long runs of blanks erased.
  int RowCost(int row, const std::uint8_t* shown) const {
    const std::uint8_t* model = Model(row);
    int cost = 0, gap = -1, blanks = 0, attribute = shown_.attribute;
    for (int c = 0; c < columns_; ++c) {
      const std::uint8_t* cell = model + c * CellBytes;
      if (shown != nullptr && !eye_.Differ(cell, shown + c * CellBytes)) {
        gap += gap >= 0 ? 1 : 0;
        continue;
      }
      cost += gap < 0 ? 6 : std::min(gap, 4);
      gap = 0;
      int ink = eye_.Ink(cell[0]);
      int drawn = attribute < 0 ? cell[1] : (cell[1] & ink) | (attribute & ~ink);
      if (drawn != attribute) {
        cost += AttributeChangeLength(attribute, static_cast<std::uint8_t>(drawn), traits_.colours,
                                      caps_);
        attribute = drawn;
      }
      bool blank = eye_.Looks().Erasable(cell[0]) && erases_;
      blanks = blank ? blanks + 1 : 0;
      if (blanks <= 4) cost += eye_.Looks().length[cell[0]];
    }
    return cost;
  }

  // About the bytes of drawing model row `row` where a scroll brought it in blank.
  int BlankCost(int row) const {
    if (!erases_) return RowCost(row, nullptr);
    std::array<std::uint8_t, RowBytes> blank;
    const std::uint8_t* model = Model(row);
    std::uint8_t attribute = model[1];
    for (int c = 0; c < columns_; ++c)
      if (eye_.Looks().Erasable(model[c * CellBytes])) attribute = model[c * CellBytes + 1];
    for (int c = 0; c < ScreenColumns; ++c) {
      blank[c * CellBytes] = ' ';
      blank[c * CellBytes + 1] = attribute;
    }
    return RowCost(row, blank.data());
  }

  // The distances some row out of place would come into place by, the ones most rows' weight
  // votes for; and the sideways moves the first cells that differ point to.
  void FindDistances() {
    std::array<int, 2 * ScreenRows> votes{};
    for (int r = 0; r < rows_ && scrolls_; ++r) {
      if (InPlace(r)) continue;
      for (int q = 0; q < rows_; ++q)
        if (q != r && modelLooks_.print[r] == shownLooks_.print[q])
          votes[q - r + ScreenRows] += modelLooks_.weight[r];
    }
    distanceCount_ = 1;  // distance 0: rows in place
    for (int pick = 0; pick < MaxDistances; ++pick) {
      auto most = std::max_element(votes.begin(), votes.end());
      if (*most < MinimumVotes) break;
      distances_[distanceCount_++] = static_cast<int>(most - votes.begin()) - ScreenRows;
      *most = 0;
    }
    if (shifts_) FindSidewaysMoves();
  }

  void FindSidewaysMoves() {
    std::array<std::array<int, 2 * MaxSideways + 1>, 2 * MaxSidewaysRows + 1> votes{};
    for (int r = 0; r < rows_; ++r) {
      if (InPlace(r)) continue;
      for (int s = -MaxSidewaysRows; s <= MaxSidewaysRows; ++s) {
        int q = r + s;
        if (q < 0 || q >= rows_ || modelLooks_.print[r] == shownLooks_.print[q]) continue;
        int first = FirstDifference(r, q);
        for (int dx = -MaxSideways; dx <= MaxSideways && first < columns_; ++dx)
          if (dx != 0 && SidewaysMatch(r, q, first, dx, SidewaysEvidence))
            ++votes[s + MaxSidewaysRows][dx + MaxSideways];
      }
    }
    sidewaysCount_ = 0;
    for (int pick = 0; pick < MaxSidewaysMoves; ++pick) {
      int bestS = 0, bestDx = 0, most = 1;
      for (int s = 0; s <= 2 * MaxSidewaysRows; ++s)
        for (int dx = 0; dx <= 2 * MaxSideways; ++dx)
          if (votes[s][dx] > most) most = votes[s][dx], bestS = s, bestDx = dx;
      if (most <= 1) break;
      votes[bestS][bestDx] = 0;
      sideways_[sidewaysCount_++] = {bestS - MaxSidewaysRows, bestDx - MaxSideways};
      AddDistance(bestS - MaxSidewaysRows);
    }
  }

  void AddDistance(int distance) {
    if (distance != 0 && !scrolls_) return;
    for (int i = 0; i < distanceCount_; ++i)
      if (distances_[i] == distance) return;
    if (distanceCount_ < static_cast<int>(distances_.size())) distances_[distanceCount_++] = distance;
  }

  int FirstDifference(int row, int q) const {
    int c = 0;
    while (c < columns_ && !eye_.Differ(Model(row) + c * CellBytes, Shown(q) + c * CellBytes)) ++c;
    return c;
  }

  // Whether `count` cells of model row `row` from the first difference look like those of
  // terminal row `q` moved by `dx` columns.
  bool SidewaysMatch(int row, int q, int first, int dx, int count) const {
    int modelAt = first + std::max(dx, 0), shownAt = first + std::max(-dx, 0);
    if (std::max(modelAt, shownAt) + count > columns_) return false;
    for (int k = 0; k < count; ++k)
      if (eye_.Differ(Model(row) + (modelAt + k) * CellBytes, Shown(q) + (shownAt + k) * CellBytes))
        return false;
    return true;
  }

  // The cheaper of drawing model row `row` over terminal row `q` as it is and of shifting its
  // cells by a sideways move with that distance first.
  RowWay WayFrom(int row, int q, int distance) const {
    RowWay way;
    way.cost = modelLooks_.print[row] == shownLooks_.print[q] ? 0 : RowCost(row, Shown(q));
    for (int i = 0; i < sidewaysCount_ && way.cost > 0; ++i) {
      if (sideways_[i][0] != distance) continue;
      for (bool restore : {false, true}) {
        RowWay shifted = Shifted(row, q, sideways_[i][1], restore);
        if (shifted.cost < way.cost) way = shifted;
      }
    }
    return way;
  }

  RowWay Shifted(int row, int q, int dx, bool restore) const {
    RowWay way;
    int first = FirstDifference(row, q);
    if (first >= columns_ || !SidewaysMatch(row, q, first, dx, 1)) return way;
    int left = dx > 0 ? first : first - dx;
    int right = left, misses = 0;
    for (int c = left; c < columns_ && c + dx < columns_ && c + dx >= 0 && misses < SidewaysBreak;
         ++c) {
      bool alike = !eye_.Differ(Model(row) + (c + dx) * CellBytes, Shown(q) + c * CellBytes);
      misses = alike ? 0 : misses + 1;
      if (alike) right = c;
    }
    CellShift shift{row, left, right, dx, restore};
    if (restore && (dx > 0 ? right + dx + 1 >= columns_ : right + 1 >= columns_)) return way;
    std::array<std::uint8_t, RowBytes> cells;
    std::memcpy(cells.data(), Shown(q), RowBytes);
    CharacterStep steps[2];
    int bytes = 0;
    for (int i = 0, count = CellShiftSteps(shift, steps); i < count; ++i) {
      int length = CharacterShiftLength(steps[i].count, steps[i].insert, caps_);
      if (length < 0) return way;
      bytes += length + CursorPositionLength(row, steps[i].at);
      int blank = ShiftCells(cells.data(), steps[i]);
      // Cells brought in are estimated drawn (without bce) or blank where the model is.
      for (int c = blank; c < blank + steps[i].count; ++c) {
        const std::uint8_t* cell = Model(row) + c * CellBytes;
        bool erased = erases_ && eye_.Looks().Erasable(cell[0]);
        bytes += erased ? 0 : eye_.Looks().length[cell[0]];
        std::memcpy(cells.data() + c * CellBytes, cell, CellBytes);
      }
    }
    way.cost = bytes + RowCost(row, cells.data());
    way.shift = shift;
    return way;
  }

  // Row ways for every distance, then the blocks by dynamic programming over the rows: each
  // row either stays (with its own shift) or is part of one block scrolled by one distance.
  void PlanMoves(UpdatePlan& plan) {
    std::array<std::array<RowWay, ScreenRows>, MaxDistances + 2> ways;
    std::array<std::array<int, ScreenRows + 1>, MaxDistances + 2> sums{};
    std::array<int, ScreenRows + 1> blankSums{};
    for (int d = 0; d < distanceCount_; ++d) {
      for (int r = 0; r < rows_; ++r) {
        int q = r + distances_[d];
        bool reachable = q >= 0 && q < rows_;
        ways[d][r] = reachable ? WayFrom(r, q, distances_[d]) : RowWay{};
        sums[d][r + 1] = sums[d][r] + ways[d][r].cost;
      }
    }
    for (int r = 0; r < rows_ && distanceCount_ > 1; ++r)
      blankSums[r + 1] = blankSums[r] + BlankCost(r);
    std::array<int, ScreenRows + 1> best{}, fromRow{}, byDistance{};
    for (int i = 1; i <= rows_; ++i) {
      best[i] = best[i - 1] + ways[0][i - 1].cost;
      fromRow[i] = i - 1;
      byDistance[i] = 0;
      for (int d = 1; d < distanceCount_; ++d) {
        int lines = distances_[d], count = std::abs(lines);
        for (int a = 0; a + count < i; ++a) {
          int b = i - 1;
          int moved = lines > 0 ? sums[d][b - count + 1] - sums[d][a]
                                : sums[d][b + 1] - sums[d][a + count];
          int blank = lines > 0 ? blankSums[b + 1] - blankSums[b - count + 1]
                                : blankSums[a + count] - blankSums[a];
          int cost = best[a] + moved + blank + ScrollBytes + 2 * (count - 1);
          if (cost < best[i]) best[i] = cost, fromRow[i] = a, byDistance[i] = d;
        }
      }
    }
    rowCost_.fill(0);
    for (int i = rows_; i > 0; i = fromRow[i]) {
      int d = byDistance[i], lines = distances_[d], a = fromRow[i];
      if (d != 0 && plan.scrollCount == MaxRowScrolls) {
        plan = UpdatePlan{};  // a screen of so many blocks is drawn
        return;
      }
      if (d != 0) plan.scrolls[plan.scrollCount++] = RowScroll{a, i - 1, lines};
      for (int r = a; r < i; ++r) {
        int q = r + lines;
        bool brought = d != 0 && (lines > 0 ? r > i - 1 - lines : r < a - lines);
        rowCost_[r] = brought ? BlankCost(r) : ways[d][r].cost;
        if (!brought && q >= 0 && q < rows_ && ways[d][r].shift.columns != 0)
          plan.shifts[plan.shiftCount++] = ways[d][r].shift;
      }
    }
    std::reverse(plan.scrolls.begin(), plan.scrolls.begin() + plan.scrollCount);
  }

  // The first visible cell (row * columns + column) of the blanks in one background that end
  // the visible screen.
  int BlankTailStart() const {
    int at = rows_ * columns_;
    const std::uint8_t* last = Model(rows_ - 1) + (columns_ - 1) * CellBytes;
    int backgroundBits = VisibleAttributeBits(traits_.colours, caps_) & 0x70;
    while (at > 0) {
      const std::uint8_t* cell = Model((at - 1) / columns_) + ((at - 1) % columns_) * CellBytes;
      if (!eye_.Looks().Erasable(cell[0]) || ((cell[1] ^ last[1]) & backgroundBits) != 0) break;
      --at;
    }
    return at;
  }

  // Erases the blank end of the screen at once where the rows after its first cost more than
  // the erase. On a terminal taller than the screen it would also colour the rows below the
  // picture; without colours, only a plain background is erased.
  void PlanErase(UpdatePlan& plan) {
    bool monochrome = traits_.colours == ColourMode::Monochrome;
    if (!caps_.alternateScreen || !caps_.eraseBelow || traits_.height > ScreenRows ||
        !(caps_.backColourErase || monochrome) || rows_ == 0 || columns_ == 0)
      return;
    int tail = BlankTailStart();
    int row = tail / columns_, column = tail % columns_;
    if (row >= rows_ - 1) return;
    if (monochrome && (Model(row)[column * CellBytes + 1] & 0x70) != 0) return;
    if (!scrolls_ && !shifts_)
      for (int r = row + 1; r < rows_; ++r) rowCost_[r] = RowCost(r, Shown(r));
    int saved = 0;
    for (int r = row + 1; r < rows_; ++r) saved += rowCost_[r];
    if (saved <= CursorPositionLength(row, column) + 3 + 8) return;
    plan.eraseRow = row;
    plan.eraseColumn = column;
  }

  const ShownScreen& shown_;
  const std::uint8_t* model_;
  const RowLooks& modelLooks_;
  const RenderTarget& traits_;
  const TerminalFeatures& caps_;
  CellEye eye_;
  int rows_, columns_;
  bool erases_;  // blanks brought in or erased look as the model's blanks
  bool scrolls_, shifts_;
  RowLooks shownLooks_;
  std::array<int, MaxDistances + 2> distances_{};
  int distanceCount_ = 1;
  std::array<std::array<int, 2>, MaxSidewaysMoves> sideways_{};  // rows, columns
  int sidewaysCount_ = 0;
  std::array<int, ScreenRows> rowCost_{};  // of the rows as the plan leaves them
};

}  // namespace

RowLooks ModelRowLooks(const ShownScreen& shown, const std::uint8_t* model,
                       const RenderTarget& traits) {
  CellEye eye(traits);
  RowLooks looks;
  int columns = VisibleColumns(traits);
  for (int row = 0; row < VisibleRows(traits); ++row) {
    std::size_t offset = static_cast<std::size_t>(row) * RowBytes;
    if (shown.looksKnown &&
        std::memcmp(model + offset, shown.cells.data() + offset, columns * CellBytes) == 0) {
      looks.print[row] = shown.looks.print[row];
      looks.weight[row] = shown.looks.weight[row];
    } else {
      eye.NoteRow(looks, row, model + offset, columns);
    }
  }
  return looks;
}

UpdatePlan PlanUpdate(const ShownScreen& shown, const std::uint8_t* model,
                      const RowLooks& modelLooks, const RenderTarget& traits) {
  return Planner(shown, model, modelLooks, traits).Plan();
}

}  // namespace host
