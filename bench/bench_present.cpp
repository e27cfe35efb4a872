// What presenting the screen costs: CPU time per update, and the bytes each update sends on
// each kind of terminal, against the renderer's earlier bytes (the budgets) and a naive repaint.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "pure/screen_renderer.h"
#include "tests/support/captured_screens.h"
#include "tests/support/terminal_kinds.h"

namespace host {
namespace {

using captured::Screen;
using testing_terminal::RealTerminalKinds;
using testing_terminal::TerminalKind;
using testing_terminal::TerminalKinds;

// ---- A naive repaint, frozen here so that no change to the product moves the yardstick ----

constexpr int NaiveRgb[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF}};
constexpr int NaivePalette[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                                  240, 63, 83, 87, 203, 207, 227, 231};

int NaiveAnsi(int vga) {
  return ((vga & 1) << 2) | (vga & 2) | ((vga & 4) >> 2);
}

std::string NaiveColour(int vga, bool foreground, ColourMode mode) {
  std::string layer = foreground ? "38" : "48";
  switch (mode) {
    case ColourMode::TrueColour:
      return layer + ";2;" + std::to_string(NaiveRgb[vga][0]) + ";" +
             std::to_string(NaiveRgb[vga][1]) + ";" + std::to_string(NaiveRgb[vga][2]);
    case ColourMode::Palette256:
      return layer + ";5;" + std::to_string(NaivePalette[vga]);
    case ColourMode::Ansi16:
      return std::to_string((foreground ? (vga & 8 ? 90 : 30) : 40) + NaiveAnsi(vga & 7));
    default:  // 8 colours: bright as bold
      return std::to_string((foreground ? 30 : 40) + NaiveAnsi(vga & 7)) +
             (foreground && (vga & 8) ? ";1" : "");
  }
}

// A naive cell's colours: both halves in full, and blink, as one SGR.
std::string NaiveSgr(std::uint8_t attribute, ColourMode mode) {
  std::string parameters;
  if (mode != ColourMode::Monochrome)
    parameters = NaiveColour(attribute & 15, true, mode) + ";" +
                 NaiveColour((attribute >> 4) & 7, false, mode);
  if (attribute & 0x80) parameters += parameters.empty() ? "5" : ";5";
  return parameters.empty() ? "" : "\x1b[" + parameters + "m";
}

// Bytes of a naive repaint: a position at each row start, full colours and the glyph per cell
// (its UTF-8 length: 1 below 0x80, 2 for the Latin letters and U+00A0, 3 for the rest).
std::size_t NaiveRepaintBytes(const Screen& screen, ColourMode mode) {
  std::size_t bytes = 0;
  for (int row = 0; row < ScreenRows; ++row) {
    bytes += 4 + std::to_string(row + 1).size();  // ESC [ row ; 1 H
    for (int column = 0; column < ScreenColumns; ++column) {
      std::uint8_t ch = screen[(row * ScreenColumns + column) * CellBytes];
      std::uint8_t attribute = screen[(row * ScreenColumns + column) * CellBytes + 1];
      bytes += NaiveSgr(attribute, mode).size();
      bytes += ch == 0 || (ch >= 0x20 && ch < 0x7F)       ? 1
               : (ch >= 0x80 && ch <= 0xAF) || ch == 0xFF ? 2
                                                          : 3;
    }
  }
  return bytes;
}

// ---- Benchmarks ----

const std::vector<captured::NamedScreen>& Screens() {
  static const std::vector<captured::NamedScreen> screens =
      captured::BudgetScreens(LUMA_SAMPLE_PICTURE);
  return screens;
}

RenderTarget TargetOf(const TerminalKind& kind) {
  return RenderTarget{kind.colours, GlyphSet::Utf8, 80, 25, kind.caps};
}

std::size_t Sum(const std::size_t* bytes, std::size_t count) {
  std::size_t total = 0;
  for (std::size_t i = 0; i < count; ++i) total += bytes[i];
  return total;
}

// The budget's updates on terminal kind `state.range(0)`; reports the bytes of the whole set,
// the yardstick's, their share, and the time per update. Fails where the set takes more than
// its share of the yardstick's bytes, any update more than the yardstick's, or the identical
// frame any byte.
void BM_BudgetUpdates(benchmark::State& state) {
  const TerminalKind& kind = TerminalKinds[state.range(0)];
  state.SetLabel(kind.name);
  const auto& screens = Screens();
  if (screens.size() != 10) return state.SkipWithError("the sample picture is missing");
  RenderTarget traits = TargetOf(kind);
  std::vector<std::size_t> bytes;
  for (auto _ : state) {
    bytes = captured::UpdateBytes(screens, traits);
    benchmark::DoNotOptimize(bytes.data());
  }
  const std::size_t* landed = captured::LandedBytes[state.range(0)];
  std::size_t total = Sum(bytes.data(), bytes.size());
  std::size_t landedTotal = Sum(landed, captured::UpdateCount);
  double share = static_cast<double>(total) / static_cast<double>(landedTotal);
  state.counters["bytes"] = static_cast<double>(total);
  state.counters["landed"] = static_cast<double>(landedTotal);
  state.counters["share"] = share;
  state.counters["update"] =
      benchmark::Counter(static_cast<double>(state.iterations() * bytes.size()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  double allowed = captured::MaxShareOfLanded[state.range(0)];
  bool anyMore = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) anyMore = anyMore || bytes[i] > landed[i];
  if (share > allowed) state.SkipWithError("over the share of the yardstick");
  if (anyMore) state.SkipWithError("an update over the yardstick's bytes");
  if (bytes.back() != 0) state.SkipWithError("an identical frame sent bytes");
}
BENCHMARK(BM_BudgetUpdates)->DenseRange(0, RealTerminalKinds - 1);

// The scrolled pairs on terminal kind `state.range(0)`: the bytes of the set, of drawing it
// without moving rows, and the time per update (each pair's first screen drawn whole, then the
// second). Fails where a pair takes more than drawing it.
void BM_ScrolledPairs(benchmark::State& state) {
  const TerminalKind& kind = TerminalKinds[state.range(0)];
  state.SetLabel(kind.name);
  const std::vector<captured::ScreenPair> pairs = captured::ScrolledPairs();
  RenderTarget traits = TargetOf(kind);
  RenderTarget plain = traits;
  plain.caps = captured::WithoutRowMoves(kind.caps);
  std::vector<std::size_t> bytes;
  for (auto _ : state) {
    bytes = captured::PairBytes(pairs, traits);
    benchmark::DoNotOptimize(bytes.data());
  }
  std::vector<std::size_t> drawn = captured::PairBytes(pairs, plain);
  state.counters["bytes"] = static_cast<double>(Sum(bytes.data(), bytes.size()));
  state.counters["drawn"] = static_cast<double>(Sum(drawn.data(), drawn.size()));
  state.counters["update"] =
      benchmark::Counter(static_cast<double>(state.iterations() * 2 * pairs.size()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  for (std::size_t i = 0; i < pairs.size(); ++i)
    if (bytes[i] > drawn[i]) state.SkipWithError("a pair over the bytes of drawing it");
}
BENCHMARK(BM_ScrolledPairs)->DenseRange(0, RealTerminalKinds - 1);

// The whole screen drawn afresh, as on entering screen mode or after a resize.
void BM_FullScreen(benchmark::State& state) {
  RenderTarget traits = TargetOf(TerminalKinds[state.range(0)]);
  state.SetLabel(TerminalKinds[state.range(0)].name);
  Screen screen = captured::DesktopScreen();
  std::string out;
  for (auto _ : state) {
    ShownScreen shown;
    out.clear();
    RenderScreenUpdate(shown, screen.data(), 5, 10, traits, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
  state.counters["naive"] = static_cast<double>(NaiveRepaintBytes(screen, traits.colours));
}
BENCHMARK(BM_FullScreen)->DenseRange(0, RealTerminalKinds - 1);

// The worst case: a random character and attribute in every cell, stepped between two.
void BM_RandomAttributes(benchmark::State& state) {
  RenderTarget traits = TargetOf(TerminalKinds[state.range(0)]);
  state.SetLabel(TerminalKinds[state.range(0)].name);
  const Screen screens[] = {captured::RandomScreen(1), captured::RandomScreen(2)};
  ShownScreen shown;
  std::string out;
  RenderScreenUpdate(shown, screens[0].data(), 24, 0, traits, out);
  double bytes = 0;
  int next = 1;
  for (auto _ : state) {
    out.clear();
    RenderScreenUpdate(shown, screens[next].data(), 24, 0, traits, out);
    benchmark::DoNotOptimize(out.data());
    bytes += static_cast<double>(out.size());
    next ^= 1;
  }
  state.counters["bytes"] = benchmark::Counter(bytes, benchmark::Counter::kAvgIterations);
  state.counters["naive"] = static_cast<double>(NaiveRepaintBytes(screens[1], traits.colours));
}
BENCHMARK(BM_RandomAttributes)->DenseRange(0, RealTerminalKinds - 1);

// A progress line written again with the same text: nothing to send.
void BM_ProgressLineRewrite(benchmark::State& state) {
  RenderTarget traits;
  std::array<std::uint8_t, RowBytes> row;
  ShownLine line;
  ResetShownLine(line, 0x07);
  std::memcpy(row.data(), line.cells.data(), RowBytes);
  std::string_view text = "Converting FOREST.PIC   57%";
  for (std::size_t i = 0; i < text.size(); ++i)
    row[i * CellBytes] = static_cast<std::uint8_t>(text[i]);
  std::string out;
  RenderLineUpdate(line, row.data(), static_cast<int>(text.size()), 0x07, traits, out);
  double bytes = 0;
  for (auto _ : state) {
    out.clear();
    RenderLineUpdate(line, row.data(), static_cast<int>(text.size()), 0x07, traits, out);
    benchmark::DoNotOptimize(out.data());
    bytes += static_cast<double>(out.size());
  }
  state.counters["bytes"] = benchmark::Counter(bytes, benchmark::Counter::kAvgIterations);
  if (bytes > 0) state.SkipWithError("the same progress line sent bytes");
}
BENCHMARK(BM_ProgressLineRewrite);

// Prints the bytes of every update on every kind of terminal beside the yardstick's.
void PrintBudgetTable() {
  const auto& screens = Screens();
  if (screens.size() != 10) return;
  std::printf("Bytes per update (now / before), UTF-8 glyphs, 80x25:\n%-30s", "update");
  for (int k = 0; k < RealTerminalKinds; ++k) std::printf(" %15.15s", TerminalKinds[k].name);
  std::printf("\n");
  std::vector<std::vector<std::size_t>> bytes;
  for (int k = 0; k < RealTerminalKinds; ++k)
    bytes.push_back(captured::UpdateBytes(screens, TargetOf(TerminalKinds[k])));
  for (std::size_t i = 0; i < captured::UpdateCount; ++i) {
    std::printf("%-30s", captured::UpdateName(screens, i).c_str());
    for (int k = 0; k < RealTerminalKinds; ++k)
      std::printf(" %7zu/%7zu", bytes[k][i], captured::LandedBytes[k][i]);
    std::printf("\n");
  }
  std::printf("%-30s", "sum");
  for (int k = 0; k < RealTerminalKinds; ++k) {
    std::size_t now = Sum(bytes[k].data(), bytes[k].size());
    std::size_t before = Sum(captured::LandedBytes[k], captured::UpdateCount);
    std::printf(" %7zu/%7zu", now, before);
  }
  std::printf("\n%-30s", "fewer bytes than before");
  for (int k = 0; k < RealTerminalKinds; ++k) {
    double now = static_cast<double>(Sum(bytes[k].data(), bytes[k].size()));
    double before = static_cast<double>(Sum(captured::LandedBytes[k], captured::UpdateCount));
    std::printf(" %14.1f%%", 100.0 * (1.0 - now / before));
  }
  std::printf("\n\n");
}

// Prints the bytes of every scrolled pair on every kind of terminal beside drawing it without
// moving rows.
void PrintPairTable() {
  const std::vector<captured::ScreenPair> pairs = captured::ScrolledPairs();
  std::printf("Bytes per scrolled pair (now / drawn without row moves), UTF-8 glyphs, 80x25:\n");
  std::printf("%-30s", "pair");
  for (int k = 0; k < RealTerminalKinds; ++k) std::printf(" %11.11s", TerminalKinds[k].name);
  std::printf("\n");
  std::vector<std::vector<std::size_t>> bytes, drawn;
  for (int k = 0; k < RealTerminalKinds; ++k) {
    RenderTarget traits = TargetOf(TerminalKinds[k]);
    bytes.push_back(captured::PairBytes(pairs, traits));
    traits.caps = captured::WithoutRowMoves(traits.caps);
    drawn.push_back(captured::PairBytes(pairs, traits));
  }
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    std::printf("%-30s", pairs[i].name);
    for (int k = 0; k < RealTerminalKinds; ++k) std::printf(" %5zu/%5zu", bytes[k][i], drawn[k][i]);
    std::printf("\n");
  }
  std::printf("\n");
}

}  // namespace
}  // namespace host

int main(int argc, char** argv) {
  host::PrintBudgetTable();
  host::PrintPairTable();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
