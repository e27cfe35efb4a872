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
// The run of cells unlike that ends the block that moved.
constexpr int SidewaysBreak = 4;
// Each sideways move after the first has more than this share of the first's votes.
constexpr int SidewaysShareOfFirst = 3;
// Four cells' bytes as one word, and words of four like cells.
std::uint64_t FourCells(const std::uint8_t* cells) {
  std::uint64_t word;
  std::memcpy(&word, cells, sizeof word);
  return word;
}
std::uint64_t EveryCell(int glyph, int attribute) {
  auto g = static_cast<std::uint8_t>(glyph), a = static_cast<std::uint8_t>(attribute);
  const std::uint8_t cells[8] = {g, a, g, a, g, a, g, a};
  return FourCells(cells);
}
std::uint64_t EveryAttribute(int attribute) {
  return EveryCell(0, attribute);
}
// Four cells' keys as one word.
std::uint64_t FourKeys(const std::uint16_t* keys) {
  std::uint64_t word;
  std::memcpy(&word, keys, sizeof word);
  return word;
}

// The edges of windows noted in a row.
constexpr int MaxEdges = 8;

struct RowEdges {
  std::array<std::uint8_t, MaxEdges> at;     // the first column after the edge
  std::array<std::uint8_t, MaxEdges> sides;  // the backgrounds before (high) and after it
  int count = 0;
};
// A scroll's own bytes, about: the region, a position, an index, the region reset.
constexpr int ScrollBytes = 14;
constexpr int MinimumVotes = 16;
// A plan of moves is taken where its estimate, with a share and a few bytes more for what the
// estimate misses, is below that of drawing the cells.
constexpr int ClearSavingShare = 16;
constexpr int ClearSavingBytes = 16;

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

// The sums of the factors of the columns before each: a run of like cells in one step.
constexpr std::array<std::uint64_t, ScreenColumns + 1> ColumnMixBefore = [] {
  std::array<std::uint64_t, ScreenColumns + 1> sums{};
  for (int c = 0; c < ScreenColumns; ++c) sums[c + 1] = sums[c] + ColumnMix[c];
  return sums;
}();

// How the eye compares cells on this terminal: as the painter does (CellSight), and by rows.
class CellEye {
 public:
  explicit CellEye(const RenderTarget& traits) : sight_(traits) {}
  int ShownBits(const std::uint8_t* cell) const { return sight_.ShownBits(cell); }
  bool IsSolidBlock(const std::uint8_t* cell) const { return sight_.IsSolidBlock(cell); }
  const GlyphLooks& Looks() const { return sight_.Looks(); }
  // What the eye sees in a cell: equal keys look the same (as CellSight::Differ tells).
  std::uint16_t Key(const std::uint8_t* cell) const {
    return static_cast<std::uint16_t>(sight_.Looks().kind[cell[0]] |
                                      (cell[1] & sight_.ShownBits(cell)) << 8);
  }

  // The keys of `columns` cells, their row's fingerprint, and the weight of drawing them: cells
  // with ink count most.
  void NoteRow(RowLooks& looks, int row, const std::uint8_t* cell, int columns) const {
    const GlyphLooks& glyphs = sight_.Looks();
    std::uint16_t* keys = looks.cells[row].data();
    std::uint64_t print = 0;
    int weight = 1, inkBytes = 0;
    // The cells like the last that end the row, four at a time (the blank end of most rows),
    // count in one step: the same key in each of their columns.
    int tail = columns;
    if (columns > 0) {
      const std::uint8_t* last = cell + (columns - 1) * CellBytes;
      std::uint64_t four = EveryCell(last[0], last[1]);
      while (tail >= 4 && FourCells(cell + (tail - 4) * CellBytes) == four) tail -= 4;
      std::uint16_t key = Key(last);
      std::uint64_t fourKeys = key * 0x0001000100010001ull;
      for (int c = tail; c < columns; c += 4) std::memcpy(keys + c, &fourKeys, sizeof fourKeys);
      print = (key + 1ull) * (ColumnMixBefore[columns] - ColumnMixBefore[tail]);
      weight += glyphs.Blank(last[0]) ? 0 : columns - tail;
      inkBytes += glyphs.Blank(last[0]) ? 0 : (columns - tail) * glyphs.length[last[0]];
    }
    for (int c = 0; c < tail; ++c, cell += CellBytes) {
      std::uint16_t key = Key(cell);
      keys[c] = key;
      print += (key + 1ull) * ColumnMix[c];  // no chain from column to column: it runs fast
      weight += glyphs.Blank(cell[0]) ? 0 : 1;
      inkBytes += glyphs.Blank(cell[0]) ? 0 : glyphs.length[cell[0]];
    }
    looks.print[row] = print;
    looks.weight[row] = weight;
    looks.inkBytes[row] = inkBytes;
  }

 private:
  CellSight sight_;
};

// The least bytes of drawing a screen's changed cells, and the rows they are on.
struct PlainFloor {
  int bytes = 0, rows = 0;
};

// A row's way of coming into place: from the terminal's row `row + distance`, with a shift of
// its cells or none.
struct RowWay {
  int cost = Never;
  CellShift shift;    // columns 0: none
  int drawn = Never;  // the cost without the shift
};

class Planner {
 public:
  Planner(const ShownCells& shown, const std::uint8_t* model, const RowLooks& shownLooks,
          const RowLooks& modelLooks, const RenderTarget& traits)
      : shown_(shown),
        model_(model),
        modelLooks_(modelLooks),
        shownLooks_(shownLooks),
        traits_(traits),
        caps_(traits.caps),
        eye_(traits),
        changeLengths_(traits),
        rows_(VisibleRows(traits)),
        columns_(VisibleColumns(traits)),
        // Without colours a plain cell looks as erasing leaves it, whatever the terminal's bce.
        erases_(caps_.backColourErase || traits.colours == ColourMode::Monochrome),
        scrolls_(CanScrollRows(caps_)),
        shifts_(CanShiftCells(caps_) && traits.width == ScreenColumns) {
    const std::uint8_t block[CellBytes] = {0xDB, 0};
    solidInk_ = static_cast<std::uint32_t>(eye_.ShownBits(block)) << PriceInk;
    priceMask_ = static_cast<std::uint32_t>(VisibleAttributeBits(traits.colours, caps_))
                     << PriceInk |
                 7u << PriceLength | 1u << PriceNoInk | (erases_ ? 1u : 0u) << PriceErased;
  }

  UpdatePlan Plan() {
    UpdatePlan plan;
    FindDistances();
    if (scrolls_ || shifts_) PlanMoves(plan);
    PlanErase(plan);
    // A terminal that would scroll on the bottom-right glyph is never sent one.
    // Each changed row after the first is reached by a cursor move of a byte at least where no
    // wrap carries the drawing on; anything drawn is wrapped in synchronized output.
    bool corner = !caps_.autowrapControl && !caps_.lateWrap;
    int moves = caps_.autowrapControl && floor_.rows > 1 ? floor_.rows - 1 : 0;
    int wrapper = floor_.rows > 0 ? static_cast<int>(SyncBegin.size() + SyncEnd.size()) : 0;
    plan.plainFloor = std::max(0, floor_.bytes - (corner ? 4 : 0)) + moves + wrapper;
    return plan;
  }

 private:
  const std::uint8_t* Model(int row) const { return model_ + row * RowBytes; }
  const std::uint8_t* Shown(int row) const { return shown_.cells.data() + row * RowBytes; }
  const std::uint16_t* ShownKeys(int row) const { return shownLooks_.cells[row].data(); }
  bool InPlace(int row) const { return modelLooks_.print[row] == shownLooks_.print[row]; }

  // The attribute likely in force when the drawing reaches row `row`: that of the row above's
  // last cell, as the rows of a window are drawn one after the other.
  int AttributeAtRowStart(int row) const {
    return row == 0 ? shown_.attribute : Model(row - 1)[(columns_ - 1) * CellBytes + 1];
  }

  // About the bytes of drawing model row `row` over cells whose keys are `shown` (every cell
  // where null): a move to each run of changed cells, the colour changes, the glyphs, long runs
  // of blanks erased. Stops counting once past `limit`: a sum above it is all that is then
  // needed.
  // Adds to `floor` (where given) at least what drawing the row's changed cells sends on any
  // way: the glyphs with ink, and the blanks drawn or erased (an erase is 3 bytes at least).
  // Counts to the row's end: `limit` is then Never.
  int RowCost(int row, const std::uint16_t* shown, int limit = Never,
              PlainFloor* floor = nullptr) const {
    const std::uint16_t* keys = modelLooks_.cells[row].data();
    const std::uint8_t* cells = Model(row);
    const int columns = columns_;
    // The cells since the last changed one; far below 0 before the first.
    int cost = 0, gap = -Never, blanks = 0, attribute = AttributeAtRowStart(row);
    int changedBlanks = 0, changedInk = 0;
    for (int c = 0; c < columns;) {
      // Four cells that look as shown, at once: most of a row that moved.
      if (shown != nullptr && c + 4 <= columns && FourKeys(keys + c) == FourKeys(shown + c)) {
        gap += 4;
        c += 4;
        continue;
      }
      for (int end = std::min(c + 4, columns); c < end; ++c) {
        if (shown != nullptr && keys[c] == shown[c]) {
          ++gap;
          continue;
        }
        std::uint32_t price = Price(cells + c * CellBytes);
        int length = static_cast<int>(price >> PriceLength & 7);
        bool noInk = (price >> PriceNoInk & 1) != 0;
        changedInk += noInk ? 0 : length;
        changedBlanks += noInk ? 1 : 0;
        cost += gap < 0 ? 6 : std::min(gap, 4);
        if (cost > limit) return cost;
        gap = 0;
        int own = static_cast<int>(price & 0xFF), ink = static_cast<int>(price >> PriceInk & 0xFF);
        int drawn = attribute < 0 ? own : (own & ink) | (attribute & ~ink);
        if (drawn != attribute) {
          cost += changeLengths_.Of(attribute, drawn);
          attribute = drawn;
        }
        blanks = (price >> PriceErased & 1) != 0 ? blanks + 1 : 0;
        if (blanks <= 4) cost += length;
      }
    }
    if (floor != nullptr && changedInk + changedBlanks > 0) {
      floor->bytes += changedInk + std::min(changedBlanks, 3);
      ++floor->rows;
    }
    return cost;
  }

  // What pricing a cell needs, in one word: its attribute, the bits of it that show, its glyph's
  // bytes, whether the glyph has no ink, and whether a blank there is erased.
  static constexpr int PriceInk = GlyphLooks::PackedInk, PriceLength = GlyphLooks::PackedLength,
                       PriceNoInk = GlyphLooks::PackedNoInk,
                       PriceErased = GlyphLooks::PackedErasable;
  std::uint32_t Price(const std::uint8_t* cell) const {
    std::uint32_t price = (eye_.Looks().packed[cell[0]] & priceMask_) | cell[1];
    if (eye_.IsSolidBlock(cell)) price = (price & ~(0xFFu << PriceInk)) | solidInk_;
    return price;
  }

  // BlankCost, each row's found once.
  int BlankOf(int row) {
    if (blankCost_[row] < 0) blankCost_[row] = BlankCost(row);
    return blankCost_[row];
  }
  // At least BlankCost: the glyphs with ink, and the move to the first.
  int LeastBlankCost(int row) const {
    if (blankCost_[row] >= 0) return blankCost_[row];
    return modelLooks_.inkBytes[row] + (modelLooks_.inkBytes[row] > 0 ? 6 : 0);
  }

  // About the bytes of drawing model row `row` where a scroll brought it in blank.
  int BlankCost(int row) const {
    if (!erases_) return RowCost(row, nullptr);
    // In the attribute of the row's last space (of its first cell where it has none).
    const std::uint8_t* model = Model(row);
    int last = columns_ - 1;
    while (last > 0 && !eye_.Looks().Erasable(model[last * CellBytes])) --last;
    const std::uint8_t space[CellBytes] = {' ', model[last * CellBytes + 1]};
    std::array<std::uint16_t, ScreenColumns> blank;
    blank.fill(eye_.Key(space));
    return RowCost(row, blank.data());
  }

  // The distances some row out of place would come into place by, the ones most rows' weight
  // votes for; and the sideways moves the first cells that differ point to.
  void FindDistances() {
    std::array<int, 2 * ScreenRows> votes{};
    for (int r = 0; r < rows_ && scrolls_; ++r) {
      if (InPlace(r)) continue;
      // A row that looks like several terminal rows (a window's blank lines) votes for the
      // nearest: the shortest move that brings it back.
      for (int apart = 1; apart < rows_; ++apart) {
        bool above = r - apart >= 0 && modelLooks_.print[r] == shownLooks_.print[r - apart];
        bool below = r + apart < rows_ && modelLooks_.print[r] == shownLooks_.print[r + apart];
        if (above) votes[ScreenRows - apart] += modelLooks_.weight[r];
        if (below) votes[ScreenRows + apart] += modelLooks_.weight[r];
        foundElsewhere_[r] = foundElsewhere_[r] || above || below;
        if (above || below) break;
      }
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

  // The columns where the background changes along a model or terminal row, the edges of the
  // windows on it, each with the backgrounds on its two sides; noted at the first call.
  const RowEdges& ModelEdges(int row) const {
    return NotedEdges(modelEdges_, modelEdgesNoted_, row, Model(row));
  }
  const RowEdges& ShownEdges(int row) const {
    return NotedEdges(shownEdges_, shownEdgesNoted_, row, Shown(row));
  }
  const RowEdges& NotedEdges(std::array<RowEdges, ScreenRows>& edges, std::uint32_t& noted, int row,
                             const std::uint8_t* cells) const {
    if ((noted >> row & 1) == 0) {
      NoteRowEdges(edges[row], cells, VisibleAttributeBits(traits_.colours, caps_) & 0x70);
      noted |= 1u << row;
    }
    return edges[row];
  }

  // Four cells at a time where their backgrounds are all the one before: most of a row.
  void NoteRowEdges(RowEdges& edges, const std::uint8_t* cells, int backgroundBits) const {
    edges.count = 0;
    int before = cells[1] & backgroundBits;
    std::uint64_t mask = EveryAttribute(backgroundBits), same = EveryAttribute(before);
    for (int c = 1; c < columns_ && edges.count < MaxEdges; ++c) {
      while (c + 4 <= columns_ && (FourCells(cells + c * CellBytes) & mask) == same) c += 4;
      if (c >= columns_) break;
      int after = cells[c * CellBytes + 1] & backgroundBits;
      if (after == before) continue;
      same = EveryAttribute(after);
      edges.at[edges.count] = static_cast<std::uint8_t>(c);
      edges.sides[edges.count++] = static_cast<std::uint8_t>(before | after >> 4);
      before = after;
    }
  }

  // The sideways moves (rows apart, columns) that the edges of most rows point to: an edge of
  // a model row found on a terminal row a few rows off, a few columns off.
  // Rows found elsewhere on the terminal do not vote: they moved straight up or down.
  void FindSidewaysMoves() {
    std::array<std::array<int, 2 * MaxSideways + 1>, 2 * MaxSidewaysRows + 1> votes{};
    for (int r = 0; r < rows_; ++r) {
      if (InPlace(r) || foundElsewhere_[r]) continue;
      for (int s = -MaxSidewaysRows; s <= MaxSidewaysRows; ++s) {
        int q = r + s;
        if (q < 0 || q >= rows_ || modelLooks_.print[r] == shownLooks_.print[q]) continue;
        ForEachEdgePair(r, q, [&](int, int dx) { ++votes[s + MaxSidewaysRows][dx + MaxSideways]; });
      }
    }
    sidewaysCount_ = 0;
    for (int pick = 0, first = 0; pick < MaxSidewaysMoves; ++pick) {
      int bestS = 0, bestDx = 0, most = 1;
      for (int s = 0; s <= 2 * MaxSidewaysRows; ++s)
        for (int dx = 0; dx <= 2 * MaxSideways; ++dx)
          if (votes[s][dx] > most) most = votes[s][dx], bestS = s, bestDx = dx;
      // Another window that moved has a good share of the first one's votes; edges that meet
      // by chance have a few.
      if (most <= 1 || most * SidewaysShareOfFirst <= first) break;
      first = pick == 0 ? most : first;
      // A window's sides vote for each row offset near its own at the same columns: only the
      // one its corners and borders also vote for, the most voted, is taken.
      for (auto& offset : votes) offset[bestDx] = 0;
      sideways_[sidewaysCount_++] = {bestS - MaxSidewaysRows, bestDx - MaxSideways};
      AddDistance(bestS - MaxSidewaysRows);
    }
  }

  // Calls visit(terminal column, columns) for each edge of terminal row `q` that model row
  // `row` has alike a few columns off, from the left.
  template <typename Visit>
  void ForEachEdgePair(int row, int q, Visit visit) const {
    const RowEdges& model = ModelEdges(row);
    const RowEdges& shown = ShownEdges(q);
    for (int i = 0; i < shown.count; ++i)
      for (int j = 0; j < model.count; ++j) {
        int dx = model.at[j] - shown.at[i];
        if (dx != 0 && dx >= -MaxSideways && dx <= MaxSideways && model.sides[j] == shown.sides[i])
          visit(shown.at[i], dx);
      }
  }

  void AddDistance(int distance) {
    if (distance != 0 && !scrolls_) return;
    for (int i = 0; i < distanceCount_; ++i)
      if (distances_[i] == distance) return;
    if (distanceCount_ < static_cast<int>(distances_.size()))
      distances_[distanceCount_++] = distance;
  }

  bool Alike(int row, int column, int q, int shownColumn) const {
    return modelLooks_.cells[row][column] == shownLooks_.cells[q][shownColumn];
  }

  // The first terminal column of the block of terminal row `q` that model row `row` shows `dx`
  // columns off: from the first edge that moved so, as far left as the cells look alike; -1
  // where no edge did.
  int BlockStart(int row, int q, int dx) const {
    int anchor = -1;
    ForEachEdgePair(row, q, [&](int at, int columns) {
      if (columns == dx && anchor < 0) anchor = at;
    });
    if (anchor < 0) return -1;
    int left = anchor;
    while (left > 0 && left - 1 + dx >= 0 && left - 1 + dx < columns_ &&
           Alike(row, left - 1 + dx, q, left - 1))
      --left;
    return left;
  }

  // The cheaper of drawing model row `row` over terminal row `q` as it is and of shifting its
  // cells by a sideways move with that distance first.
  // Where the row is not in place, a cost past `limit` is only counted that far.
  RowWay WayFrom(int row, int q, int distance, int limit, PlainFloor* floor = nullptr) const {
    RowWay way;
    way.cost = modelLooks_.print[row] == shownLooks_.print[q]
                   ? 0
                   : RowCost(row, ShownKeys(q), limit, floor);
    int drawn = way.cost;
    for (int i = 0; i < sidewaysCount_ && way.cost > 0; ++i) {
      if (sideways_[i][0] != distance) continue;
      CellShift block = MovedBlock(row, q, sideways_[i][1]);
      for (bool restore : {false, true}) {
        if (block.columns == 0) break;
        block.restore = restore;
        RowWay shifted = Shifted(block, q, way.cost);
        if (shifted.cost < way.cost) way = shifted;
      }
    }
    way.drawn = drawn;
    return way;
  }

  // The cells of terminal row `q` that model row `row` shows `dx` columns off, from BlockStart
  // to the last before SidewaysBreak unlike ones; none (columns 0) where no edge moved so.
  CellShift MovedBlock(int row, int q, int dx) const {
    int left = BlockStart(row, q, dx);
    if (left < 0) return CellShift{};
    int right = left, misses = 0;
    for (int c = left; c < columns_ && c + dx < columns_ && c + dx >= 0 && misses < SidewaysBreak;
         ++c) {
      bool alike = Alike(row, c + dx, q, c);
      misses = alike ? 0 : misses + 1;
      if (alike) right = c;
    }
    return CellShift{row, left, right, dx, false};
  }

  // Model row `shift.row` drawn over terminal row `q` after `shift`.
  RowWay Shifted(const CellShift& shift, int q, int limit) const {
    RowWay way;
    const int row = shift.row, dx = shift.columns, right = shift.right;
    if (shift.restore && (dx > 0 ? right + dx + 1 >= columns_ : right + 1 >= columns_)) return way;
    std::array<std::uint16_t, ScreenColumns> keys = shownLooks_.cells[q];
    CharacterStep steps[2];
    int bytes = 0;
    for (int i = 0, count = CellShiftSteps(shift, steps); i < count; ++i) {
      int length = CharacterShiftLength(steps[i].count, steps[i].insert, caps_);
      if (length < 0) return way;
      bytes += length + CursorPositionLength(row, steps[i].at);
      int blank = ShiftCells(keys.data(), steps[i]);
      // Cells brought in are estimated drawn (without bce) or blank where the model is.
      for (int c = blank; c < blank + steps[i].count; ++c) {
        std::uint32_t price = Price(Model(row) + c * CellBytes);
        bool erased = (price >> PriceErased & 1) != 0;
        bytes += erased ? 0 : static_cast<int>(price >> PriceLength & 7);
        keys[c] = modelLooks_.cells[row][c];
      }
    }
    way.cost = bytes + RowCost(row, keys.data(), limit - bytes);
    way.shift = shift;
    return way;
  }

  // Row ways for every distance, then the blocks by dynamic programming over the rows: each
  // row either stays (with its own shift) or is part of one block scrolled by one distance.
  using Ways = std::array<std::array<RowWay, ScreenRows>, MaxDistances + 2>;
  using WaySums = std::array<std::array<int, ScreenRows + 1>, MaxDistances + 2>;
  using Steps = std::array<int, ScreenRows + 1>;

  void PlanMoves(UpdatePlan& plan) {
    Ways ways;
    WaySums sums{};
    blankCost_.fill(-1);
    // The distances from which each row comes exactly (bit d).
    std::array<unsigned, ScreenRows> exact{};
    for (int d = 1; d < distanceCount_; ++d)
      for (int r = 0; r < rows_; ++r) {
        int q = r + distances_[d];
        if (q >= 0 && q < rows_ && modelLooks_.print[r] == shownLooks_.print[q])
          exact[r] |= 1u << d;
      }
    for (int d = 0; d < distanceCount_; ++d) {
      for (int r = 0; r < rows_; ++r) {
        int q = r + distances_[d];
        bool reachable = q >= 0 && q < rows_;
        // A moved row is counted only a little past the cost of drawing it in place: inside a
        // block that pays, a row costs about as much as that; one that costs more ends it. A
        // row that comes exactly from another distance is taken as just past it unpriced.
        int limit = d == 0 ? Never : ways[0][r].cost + 8;
        if (d != 0 && reachable && (exact[r] & ~(1u << d)) != 0 && (exact[r] & 1u << d) == 0)
          ways[d][r] = RowWay{limit + 1, CellShift{}, limit + 1};
        else
          ways[d][r] = reachable ? WayFrom(r, q, distances_[d], limit, d == 0 ? &floor_ : nullptr)
                                 : RowWay{};
        sums[d][r + 1] = sums[d][r] + ways[d][r].cost;
      }
    }
    // The blocks are found with each row brought in blank not yet priced at its least, then the
    // rows the blocks found bring in are priced, until those of the blocks found all are: the
    // blocks are then those that pricing every row would find, pricing few.
    std::array<int, ScreenRows + 1> best{}, fromRow{}, byDistance{};
    do {
      FindBlocks(ways, sums, best, fromRow, byDistance);
    } while (PriceBroughtRows(fromRow, byDistance));
    // The estimate is rough where rows are drawn in pieces of many colours: rows are moved only
    // where it says they save clearly, so that the update drawn once never costs more than
    // drawing the cells that differ.
    int plain = 0;
    for (int r = 0; r < rows_; ++r) plain += ways[0][r].drawn;
    plan.drawingEstimate = plain;
    if (best[rows_] + best[rows_] / ClearSavingShare + ClearSavingBytes >= plain) {
      for (int r = 0; r < rows_; ++r) rowCost_[r] = ways[0][r].drawn;
      return;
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
        rowCost_[r] = brought ? BlankOf(r) : ways[d][r].cost;
        if (!brought && q >= 0 && q < rows_ && ways[d][r].shift.columns != 0)
          plan.shifts[plan.shiftCount++] = ways[d][r].shift;
      }
    }
    std::reverse(plan.scrolls.begin(), plan.scrolls.begin() + plan.scrollCount);
  }

  // The cheapest way to each row by dynamic programming: best[i] for rows [0, i), the last of
  // its steps rows [fromRow[i], i) staying (byDistance 0) or a block moved by a distance.
  void FindBlocks(const Ways& ways, const WaySums& sums, Steps& best, Steps& fromRow,
                  Steps& byDistance) const {
    // A block is tried only where its first and last moved rows gain by the move: elsewhere a
    // shorter block does better.
    auto gains = [&](int d, int r) { return ways[d][r].cost < ways[0][r].cost; };
    Steps blankBefore{};  // the sums of the rows' blank costs, or their least
    for (int r = 0; r < rows_; ++r) blankBefore[r + 1] = blankBefore[r] + LeastBlankCost(r);
    for (int i = 1; i <= rows_; ++i) {
      best[i] = best[i - 1] + ways[0][i - 1].cost;
      fromRow[i] = i - 1;
      byDistance[i] = 0;
      for (int d = 1; d < distanceCount_; ++d) {
        int lines = distances_[d], count = std::abs(lines);
        int b = i - 1;
        if (lines > 0 && (b - count < 0 || !gains(d, b - count))) continue;
        if (lines < 0 && !gains(d, b)) continue;
        for (int a = 0; a + count < i; ++a) {
          int firstMoved = lines > 0 ? a : a + count;
          if (!gains(d, firstMoved)) continue;
          int moved =
              lines > 0 ? sums[d][b - count + 1] - sums[d][a] : sums[d][b + 1] - sums[d][a + count];
          int firstBrought = lines > 0 ? b - count + 1 : a;
          int blank = blankBefore[firstBrought + count] - blankBefore[firstBrought];
          int cost = best[a] + moved + ScrollBytes + 2 * (count - 1) + blank;
          if (cost < best[i]) best[i] = cost, fromRow[i] = a, byDistance[i] = d;
        }
      }
    }
  }

  // Prices the rows that the blocks found bring in blank; false where all were priced.
  bool PriceBroughtRows(const Steps& fromRow, const Steps& byDistance) {
    bool priced = false;
    for (int i = rows_; i > 0; i = fromRow[i]) {
      int lines = distances_[byDistance[i]], count = std::abs(lines);
      if (byDistance[i] == 0) continue;
      int firstBrought = lines > 0 ? i - count : fromRow[i];
      for (int r = firstBrought; r < firstBrought + count; ++r) {
        if (blankCost_[r] >= 0) continue;
        blankCost_[r] = BlankCost(r);
        priced = true;
      }
    }
    return priced;
  }

  // The first visible cell (row * columns + column) of the blanks in one background that end
  // the visible screen.
  // Spaces four cells at a time, then cell by cell.
  int BlankTailStart() const {
    const std::uint8_t* last = Model(rows_ - 1) + (columns_ - 1) * CellBytes;
    int backgroundBits = VisibleAttributeBits(traits_.colours, caps_) & 0x70;
    std::uint64_t mask = EveryCell(0xFF, backgroundBits);
    std::uint64_t spaces = EveryCell(' ', last[1] & backgroundBits);
    for (int row = rows_ - 1; row >= 0; --row) {
      const std::uint8_t* cells = Model(row);
      int column = columns_;
      while (column >= 4 && (FourCells(cells + (column - 4) * CellBytes) & mask) == spaces)
        column -= 4;
      for (; column > 0; --column) {
        const std::uint8_t* cell = cells + (column - 1) * CellBytes;
        if (!eye_.Looks().Erasable(cell[0]) || ((cell[1] ^ last[1]) & backgroundBits) != 0)
          return row * columns_ + column;
      }
    }
    return 0;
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
      for (int r = row + 1; r < rows_; ++r) rowCost_[r] = RowCost(r, ShownKeys(r));
    int saved = 0;
    for (int r = row + 1; r < rows_; ++r) saved += rowCost_[r];
    if (saved <= CursorPositionLength(row, column) + 3 + 8) return;
    plan.eraseRow = row;
    plan.eraseColumn = column;
  }

  const ShownCells& shown_;
  const std::uint8_t* model_;
  const RowLooks& modelLooks_;
  const RowLooks& shownLooks_;
  const RenderTarget& traits_;
  const TerminalFeatures& caps_;
  CellEye eye_;
  mutable AttributeChangeLengths changeLengths_;
  int rows_, columns_;
  bool erases_;  // blanks brought in or erased look as the model's blanks
  bool scrolls_, shifts_;
  std::array<int, MaxDistances + 2> distances_{};
  int distanceCount_ = 1;
  std::array<std::array<int, 2>, MaxSidewaysMoves> sideways_{};  // rows, columns
  mutable std::array<RowEdges, ScreenRows> modelEdges_, shownEdges_;
  mutable std::uint32_t modelEdgesNoted_ = 0, shownEdgesNoted_ = 0;  // a bit a row
  std::array<bool, ScreenRows> foundElsewhere_{};  // rows that show on another terminal row
  int sidewaysCount_ = 0;
  std::array<int, ScreenRows> rowCost_{};    // of the rows as the plan leaves them
  PlainFloor floor_;                         // of drawing the changed cells without moves
  std::array<int, ScreenRows> blankCost_{};  // BlankCost of each row; -1: not yet found
  std::uint32_t priceMask_ = 0;              // the parts of a glyph's packed looks that Price keeps
  std::uint32_t solidInk_ = 0;               // the bits that show of a solid block
};

}  // namespace

void NoteModelLooks(const ShownScreen& shown, const std::uint8_t* model, const RenderTarget& traits,
                    RowLooks& looks) {
  CellEye eye(traits);
  const RowLooks& shownLooks = shown.Looks();
  int columns = VisibleColumns(traits);
  for (int row = 0; row < VisibleRows(traits); ++row) {
    std::size_t offset = static_cast<std::size_t>(row) * RowBytes;
    if (shown.looksKnown &&
        std::memcmp(model + offset, shown.cells.data() + offset, columns * CellBytes) == 0) {
      looks.print[row] = shownLooks.print[row];
      looks.weight[row] = shownLooks.weight[row];
      looks.inkBytes[row] = shownLooks.inkBytes[row];
      looks.cells[row] = shownLooks.cells[row];
    } else {
      eye.NoteRow(looks, row, model + offset, columns);
    }
  }
}

void NoteLooks(const std::uint8_t* cells, const RenderTarget& traits, RowLooks& looks) {
  CellEye eye(traits);
  for (int row = 0; row < VisibleRows(traits); ++row)
    eye.NoteRow(looks, row, cells + row * RowBytes, VisibleColumns(traits));
}

UpdatePlan PlanUpdate(const ShownCells& shown, const RowLooks& shownLooks,
                      const std::uint8_t* model, const RowLooks& modelLooks,
                      const RenderTarget& traits) {
  return Planner(shown, model, shownLooks, modelLooks, traits).Plan();
}

namespace {

// The colour changes that drawing changed cells in screen order needs at least: where a cell's
// visible colours differ from those of a cell drawn since the change counted last, a change is
// sent between the two, and each one counted is a sequence of its own.
// A change is CSI, its parameters and m: a new background's own parameter at least (of the
// colour or its bright form); a new foreground colour's, the shortest of any colour; else one of
// a byte (bold or blink).
class ColourChanges {
 public:
  explicit ColourChanges(ColourMode mode) : foregroundColourBits_(ForegroundColourBits(mode)) {
    std::size_t shortestForeground = 1;
    for (int colour = 0; colour < 8; ++colour) {
      std::size_t shortest =
          std::min(ColourParameter(colour, ColourLayer::Background, mode).size(),
                   ColourParameter(colour | 8, ColourLayer::Background, mode).size());
      backgroundBytes_[colour] = 3 + static_cast<int>(std::max<std::size_t>(shortest, 1));
    }
    for (int colour = 0; colour < 16; ++colour) {
      std::size_t length = ColourParameter(colour, ColourLayer::Foreground, mode).size();
      shortestForeground = colour == 0 ? length : std::min(shortestForeground, length);
    }
    foregroundBytes_ = 3 + static_cast<int>(std::max<std::size_t>(shortestForeground, 1));
  }
  // A changed cell of that background (bits 4-6) and (-1 where it has no ink) foreground.
  void Note(int cellBackground, int cellForeground) {
    if (background_ >= 0 && cellBackground != background_) {
      bytes_ += backgroundBytes_[cellBackground >> 4 & 7];
      foreground_ = -1;
    } else if (cellForeground >= 0 && foreground_ >= 0 && cellForeground != foreground_) {
      bytes_ +=
          ((cellForeground ^ foreground_) & foregroundColourBits_) != 0 ? foregroundBytes_ : 4;
      foreground_ = -1;
    }
    background_ = cellBackground;
    if (cellForeground >= 0) foreground_ = cellForeground;
  }
  // A changed cell whose colours are not followed.
  void Forget() { background_ = foreground_ = -1; }
  int Bytes() const { return bytes_; }

 private:
  std::array<int, 8> backgroundBytes_{};
  int foregroundColourBits_, foregroundBytes_;
  int bytes_ = 0, background_ = -1, foreground_ = -1;
};

}  // namespace

namespace {

// At least the bytes of reaching a changed glyph with ink past `cells` cells, `blanks` of them
// changed blanks, the rest in place, on its row; after another such glyph where `afterInk`,
// else from the row's start. The painter goes along a row from left to right: after a glyph it
// sends every cell passed (a byte at least each), or moves the cursor (3 bytes at least) having
// sent the changed blanks, or erases some of them (3 bytes at least), which leaves the cursor
// where it was, and moves it. Before the first such glyph only the changed blanks count.
int PassedCells(bool afterInk, int cells, int blanks) {
  if (!afterInk) return std::min(blanks, 3);
  if (blanks == 0) return std::min(cells, 3);
  return std::min({cells, blanks + 3, 6});
}

}  // namespace

int PlainDrawingFloor(const RowLooks& shownLooks, const std::uint8_t* model,
                      const RowLooks& modelLooks, const RenderTarget& traits) {
  CellSight sight(traits);
  const GlyphLooks& glyphs = sight.Looks();
  int rows = VisibleRows(traits), columns = VisibleColumns(traits);
  bool corner = !traits.caps.autowrapControl && !traits.caps.lateWrap;
  bool colours = traits.colours != ColourMode::Monochrome;
  ColourChanges changes(traits.colours);
  int bytes = 0, changedRows = 0;
  for (int row = 0; row < rows; ++row) {
    const std::uint16_t* now = modelLooks.cells[row].data();
    const std::uint16_t* was = shownLooks.cells[row].data();
    if (std::memcmp(now, was, static_cast<std::size_t>(columns) * sizeof *now) == 0) continue;
    const std::uint8_t* cells = model + row * RowBytes;
    int ink = 0, blanks = 0;
    // The cells since the last changed glyph with ink, and the changed blanks among them.
    int between = 0, blanksBetween = 0, passed = 0;
    bool inkSeen = false;
    for (int c = 0; c < columns;) {
      if (c + 4 <= columns && FourKeys(now + c) == FourKeys(was + c)) {
        between += 4;
        c += 4;
        continue;
      }
      for (int end = std::min(c + 4, columns); c < end; ++c) {
        if (now[c] == was[c]) {
          ++between;
          continue;
        }
        const std::uint8_t* cell = cells + c * CellBytes;
        if (corner && row == rows - 1 && c == columns - 1) {  // no glyph is drawn there
          changes.Forget();
          continue;
        }
        bool noInk = glyphs.Blank(cell[0]);
        if (noInk) {
          ++blanks, ++between, ++blanksBetween;
        } else {
          ink += glyphs.length[cell[0]];
          passed += PassedCells(inkSeen, between, blanksBetween);
          between = blanksBetween = 0;
          inkSeen = true;
        }
        if (!colours || sight.IsSolidBlock(cell)) {
          changes.Forget();  // a solid block is drawn in its foreground alone
          continue;
        }
        int shows = now[c] >> 8;  // the attribute bits that show
        changes.Note(shows & 0x70, noInk ? -1 : shows & ~0x70);
      }
    }
    if (ink + blanks == 0) continue;
    // The glyphs with ink, and the blanks drawn or erased (an erase is 3 bytes at least) with the
    // cells passed between them.
    passed += std::min(blanksBetween, 3);
    bytes += ink + std::max(std::min(blanks, 3), passed);
    ++changedRows;
  }
  if (changedRows == 0) return 0;
  // Each changed row after the first is reached by a cursor move of a byte at least where no
  // wrap carries the drawing on; anything drawn is wrapped in synchronized output.
  int moves = traits.caps.autowrapControl ? changedRows - 1 : 0;
  return bytes + moves + changes.Bytes() + static_cast<int>(SyncBegin.size() + SyncEnd.size());
}

}  // namespace host
