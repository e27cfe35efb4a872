// What presenting the screen costs: CPU time of a full repaint, and the bytes an update sends
// compared with a naive repaint.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

#include "platform/colours.h"
#include "platform/glyphs.h"
#include "platform/screen_renderer.h"

namespace host {
namespace {

using Screen = std::array<std::uint8_t, ScreenBytes>;

// Draws the kind of screens people capture: a desktop, menus, framed windows, text.
class Canvas {
 public:
  void Fill(std::uint8_t ch, std::uint8_t attribute) {
    for (int row = 0; row < ScreenRows; ++row) Run(row, 0, ScreenColumns, ch, attribute);
  }
  void Run(int row, int column, int count, std::uint8_t ch, std::uint8_t attribute) {
    for (int i = 0; i < count && column + i < ScreenColumns; ++i)
      Put(row, column + i, ch, attribute);
  }
  void Text(int row, int column, std::string_view text, std::uint8_t attribute) {
    for (char ch : text) Put(row, column++, static_cast<std::uint8_t>(ch), attribute);
  }
  // A box filled with blanks, framed in single or double lines.
  void Box(int top, int left, int bottom, int right, std::uint8_t attribute, bool doubleLine) {
    const std::uint8_t* f = doubleLine ? DoubleFrame : SingleFrame;
    for (int row = top; row <= bottom; ++row) Run(row, left, right - left + 1, ' ', attribute);
    Run(top, left + 1, right - left - 1, f[4], attribute);
    Run(bottom, left + 1, right - left - 1, f[4], attribute);
    for (int row = top + 1; row < bottom; ++row) {
      Put(row, left, f[5], attribute);
      Put(row, right, f[5], attribute);
    }
    Put(top, left, f[0], attribute);
    Put(top, right, f[1], attribute);
    Put(bottom, left, f[2], attribute);
    Put(bottom, right, f[3], attribute);
  }
  // The dark shadow right of and below a box: only the attribute changes.
  void Shadow(int top, int left, int bottom, int right) {
    for (int row = top + 1; row <= bottom + 1; ++row) {
      SetAttribute(row, right + 1, 0x08);
      SetAttribute(row, right + 2, 0x08);
    }
    for (int column = left + 2; column <= right + 2; ++column)
      SetAttribute(bottom + 1, column, 0x08);
  }
  // A menu bar or key bar: items with their hot letter highlighted.
  void Bar(int row, std::string_view items, std::uint8_t attribute, std::uint8_t hot) {
    Run(row, 0, ScreenColumns, ' ', attribute);
    int column = 1;
    bool atItemStart = true;
    for (char ch : items) {
      Put(row, column++, static_cast<std::uint8_t>(ch), atItemStart && ch != ' ' ? hot : attribute);
      atItemStart = ch == ' ';
    }
  }

  Screen cells{};

 private:
  static constexpr std::uint8_t SingleFrame[6] = {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3};
  static constexpr std::uint8_t DoubleFrame[6] = {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA};

  void Put(int row, int column, std::uint8_t ch, std::uint8_t attribute) {
    if (row >= ScreenRows || column >= ScreenColumns) return;
    cells[(row * ScreenColumns + column) * CellBytes] = ch;
    cells[(row * ScreenColumns + column) * CellBytes + 1] = attribute;
  }
  void SetAttribute(int row, int column, std::uint8_t attribute) {
    if (row >= ScreenRows || column >= ScreenColumns) return;
    cells[(row * ScreenColumns + column) * CellBytes + 1] = attribute;
  }
};

constexpr std::string_view Prose[] = {
    "The picture viewer shows a text screen of eighty columns",
    "and twenty-five rows, each cell a character and its colours.",
    "Press a key to go on; Esc leaves the program at once.",
    "Files are read from the current directory or the PATH.",
    "A frame that is larger than the screen is shown in part.",
};

// An editor window with a dialog over it, a menu bar and a status line.
Screen DesktopScreen() {
  Canvas canvas;
  canvas.Fill(0xB0, 0x17);
  canvas.Bar(0, "File  Edit  Search  View  Options  Window  Help", 0x70, 0x74);
  canvas.Box(2, 2, 20, 66, 0x1F, true);
  canvas.Text(2, 28, " README.TXT ", 0x1E);
  for (int line = 0; line < 17; ++line)
    canvas.Text(3 + line, 4, Prose[line % 5].substr(0, 60 - line % 7), 0x17);
  canvas.Shadow(2, 2, 20, 66);
  canvas.Box(8, 24, 15, 62, 0x70, false);
  canvas.Text(8, 37, " Save file ", 0x70);
  canvas.Text(10, 27, "Save the changes to README.TXT?", 0x70);
  canvas.Text(13, 31, "  Yes  ", 0x2F);
  canvas.Text(13, 41, "  No   ", 0x20);
  canvas.Text(13, 51, " Cancel ", 0x20);
  canvas.Shadow(8, 24, 15, 62);
  canvas.Bar(24, "F1 Help  F2 Save  F3 Open  Alt-X Exit", 0x30, 0x34);
  return canvas.cells;
}

// Two file panels, a command line and a key bar.
Screen FilePanelsScreen() {
  Canvas canvas;
  canvas.Fill(' ', 0x07);
  canvas.Box(0, 0, 21, 39, 0x1B, true);
  canvas.Box(0, 40, 21, 79, 0x1B, true);
  canvas.Text(0, 15, " C:\\GAMES ", 0x30);
  canvas.Text(0, 55, " C:\\PICS ", 0x1B);
  constexpr std::string_view names[] = {"..",         "ARENA",      "BLASTER.EXE", "CONFIG.SYS",
                                        "DRIVE.COM",  "EMBER.DAT",  "FOREST.PIC",  "GALAXY.TXT",
                                        "HARBOR.PIC", "ISLAND.PIC", "JUNGLE.BAT",  "KEEP.LST"};
  for (int line = 0; line < 19; ++line) {
    std::string_view name = names[line % 12];
    std::uint8_t attribute = line < 2 ? 0x1F : 0x1B;
    canvas.Text(2 + line, 2, name, line == 4 ? 0x30 : attribute);
    canvas.Text(2 + line, 42, names[(line + 5) % 12], attribute);
    canvas.Text(2 + line, 30, line < 2 ? "  <DIR>" : "  12345", attribute);
    canvas.Text(2 + line, 70, "   4096", attribute);
  }
  canvas.Run(2 + 4, 2, 36, ' ', 0x30);
  canvas.Text(2 + 4, 2, "DRIVE.COM                   12345", 0x30);
  canvas.Text(22, 0, "C:\\GAMES>", 0x07);
  canvas.Bar(24, "1Help 2Menu 3View 4Edit 5Copy 6Move 7Mkdir 8Delete 9Pull 10Quit", 0x30, 0x07);
  return canvas.cells;
}

Screen RandomScreen(unsigned seed) {
  std::mt19937 random(seed);
  Screen screen;
  for (std::uint8_t& byte : screen) byte = static_cast<std::uint8_t>(random());
  return screen;
}

// Bytes of a naive repaint: a position at each row start, full colours and the glyph per cell.
double NaiveRepaintBytes(const Screen& screen, const TerminalTraits& traits) {
  std::string out;
  for (int row = 0; row < ScreenRows; ++row) {
    out += "\x1b[" + std::to_string(row + 1) + ";1H";
    for (int column = 0; column < ScreenColumns; ++column) {
      std::uint8_t ch = screen[(row * ScreenColumns + column) * CellBytes];
      std::uint8_t attribute = screen[(row * ScreenColumns + column) * CellBytes + 1];
      AppendAttributeChange(out, DefaultColours, attribute, traits.colours);
      out += GlyphBytes(ch, traits.glyphs);
    }
  }
  return static_cast<double>(out.size());
}

TerminalTraits TraitsFor(const benchmark::State& state) {
  return TerminalTraits{static_cast<ColourMode>(state.range(0)), GlyphSet::Utf8, 80, 25, {}};
}

// (a) The whole screen drawn afresh, as on entering screen mode or after a resize.
void BM_FullScreen(benchmark::State& state) {
  TerminalTraits traits = TraitsFor(state);
  Screen screen = DesktopScreen();
  std::string out;
  double bytes = 0;
  for (auto _ : state) {
    ShownScreen shown;
    out.clear();
    RenderScreenUpdate(shown, screen.data(), 5, 10, traits, out);
    benchmark::DoNotOptimize(out.data());
    bytes += static_cast<double>(out.size());
  }
  state.counters["bytes"] = benchmark::Counter(bytes, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FullScreen)->Arg(0)->Arg(1)->Arg(2);

// Steps between `screens` in turn from a terminal that shows the first; reports bytes per step
// and their ratio to a naive repaint of the screens stepped to.
void StepBetween(benchmark::State& state, const Screen* screens, int count) {
  TerminalTraits traits = TraitsFor(state);
  double naivePerCycle = 0;
  for (int i = 0; i < count; ++i) naivePerCycle += NaiveRepaintBytes(screens[i], traits);
  ShownScreen shown;
  std::string out;
  RenderScreenUpdate(shown, screens[0].data(), 24, 0, traits, out);
  double bytes = 0;
  int next = 1 % count;
  for (auto _ : state) {
    out.clear();
    RenderScreenUpdate(shown, screens[next].data(), 24, 0, traits, out);
    benchmark::DoNotOptimize(out.data());
    bytes += static_cast<double>(out.size());
    next = (next + 1) % count;
  }
  double steps = static_cast<double>(state.iterations());
  state.counters["bytes"] = benchmark::Counter(bytes, benchmark::Counter::kAvgIterations);
  state.counters["ratio"] = steps > 0 ? bytes / (naivePerCycle * steps / count) : 0;
}

// (b) Two identical frames: at most 64 bytes (in fact none).
void BM_IdenticalFrame(benchmark::State& state) {
  const Screen screens[] = {DesktopScreen()};
  StepBetween(state, screens, 1);
  if (state.counters["bytes"] > 64) state.SkipWithError("an identical frame sent over 64 bytes");
}
BENCHMARK(BM_IdenticalFrame)->Arg(0);

// (c) Two unrelated, realistic screens: at most 12% of a naive repaint where colours take
// long sequences. With the 16 ANSI colours a naive cell is short, and the glyphs alone (three
// bytes for a frame) are more than that: no bar there.
void BM_UnrelatedScreens(benchmark::State& state) {
  const Screen screens[] = {DesktopScreen(), FilePanelsScreen()};
  StepBetween(state, screens, 2);
  bool barred = static_cast<ColourMode>(state.range(0)) != ColourMode::Ansi16;
  if (barred && state.counters["ratio"] > 0.12) state.SkipWithError("over 12% of a naive repaint");
}
BENCHMARK(BM_UnrelatedScreens)->Arg(0)->Arg(1)->Arg(2);

// (d) The worst case: a random character and attribute in every cell.
void BM_RandomAttributes(benchmark::State& state) {
  const Screen screens[] = {RandomScreen(1), RandomScreen(2)};
  StepBetween(state, screens, 2);
}
BENCHMARK(BM_RandomAttributes)->Arg(0)->Arg(1)->Arg(2);

// (e) A progress line written again with the same text: nothing to send.
void BM_ProgressLineRewrite(benchmark::State& state) {
  TerminalTraits traits = TraitsFor(state);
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
BENCHMARK(BM_ProgressLineRewrite)->Arg(0);

}  // namespace
}  // namespace host

BENCHMARK_MAIN();
