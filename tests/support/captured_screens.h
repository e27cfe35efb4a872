#pragma once
// Screens of the kind people capture (desktops, menus, windows with shadows, status lines, the
// sample picture's frames) and the updates between them that the renderer's byte budgets are
// measured on. Shared by bench_present and the budget test.
#include <array>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "pure/render_target.h"
#include "pure/screen_renderer.h"

namespace host::captured {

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

inline constexpr std::string_view Prose[] = {
    "The picture viewer shows a text screen of eighty columns",
    "and twenty-five rows, each cell a character and its colours.",
    "Press a key to go on; Esc leaves the program at once.",
    "Files are read from the current directory or the PATH.",
    "A frame that is larger than the screen is shown in part.",
};

// An editor window under the desktop's menu bar and over its shaded background.
inline Canvas EditorDesktop(std::string_view clock) {
  Canvas canvas;
  canvas.Fill(0xB0, 0x17);
  canvas.Bar(0, "File  Edit  Search  View  Options  Window  Help", 0x70, 0x74);
  canvas.Box(2, 2, 20, 66, 0x1F, true);
  canvas.Text(2, 28, " README.TXT ", 0x1E);
  for (int line = 0; line < 17; ++line)
    canvas.Text(3 + line, 4, Prose[line % 5].substr(0, 60 - line % 7), 0x17);
  canvas.Shadow(2, 2, 20, 66);
  canvas.Bar(24, "F1 Help  F2 Save  F3 Open  Alt-X Exit", 0x30, 0x34);
  canvas.Text(24, 72, clock, 0x30);
  return canvas;
}

// A dialog with three buttons at (top, left), with its shadow.
inline void SaveDialog(Canvas& canvas, int top, int left) {
  canvas.Box(top, left, top + 7, left + 38, 0x70, false);
  canvas.Text(top, left + 13, " Save file ", 0x70);
  canvas.Text(top + 2, left + 3, "Save the changes to README.TXT?", 0x70);
  canvas.Text(top + 5, left + 7, "  Yes  ", 0x2F);
  canvas.Text(top + 5, left + 17, "  No   ", 0x20);
  canvas.Text(top + 5, left + 27, " Cancel ", 0x20);
  canvas.Shadow(top, left, top + 7, left + 38);
}

// An editor window with a dialog over it, a menu bar and a status line.
inline Screen DesktopScreen() {
  Canvas canvas = EditorDesktop("12:00");
  SaveDialog(canvas, 8, 24);
  return canvas.cells;
}

// The same desktop with the dialog dragged elsewhere.
inline Screen DialogMovedScreen() {
  Canvas canvas = EditorDesktop("12:00");
  SaveDialog(canvas, 12, 6);
  return canvas.cells;
}

// The desktop with the File menu pulled down over the editor, the clock a minute on.
inline Screen MenuOpenScreen() {
  Canvas canvas = EditorDesktop("12:01");
  canvas.Text(0, 1, "File", 0x20);
  canvas.Box(1, 0, 9, 19, 0x70, false);
  constexpr std::string_view items[] = {"New",   "Open...  F3", "Save     F2", "Save as...",
                                        "Print", "DOS shell",   "Exit  Alt-X"};
  for (int i = 0; i < 7; ++i) canvas.Text(2 + i, 2, items[i], i == 1 ? 0x2F : 0x70);
  canvas.Run(3, 1, 18, ' ', 0x20);
  canvas.Text(3, 2, items[1], 0x2F);
  canvas.Shadow(1, 0, 9, 19);
  return canvas.cells;
}

// The menu screen with only the status line's clock and message changed.
inline Screen StatusLineScreen() {
  Canvas canvas;
  canvas.cells = MenuOpenScreen();
  canvas.Text(24, 40, "Saving...", 0x3E);
  canvas.Text(24, 72, "12:02", 0x30);
  return canvas.cells;
}

// Two file panels, a command line and a key bar.
inline Screen FilePanelsScreen() {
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

inline Screen RandomScreen(unsigned seed) {
  std::mt19937 random(seed);
  Screen screen;
  for (std::uint8_t& byte : screen) byte = static_cast<std::uint8_t>(random());
  return screen;
}

// The frames of the sample picture at `path` (as make_samples writes it); empty when the file
// cannot be read whole.
inline std::vector<Screen> SampleFrames(const char* path) {
  std::vector<Screen> frames;
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return frames;
  Screen frame;
  while (std::fread(frame.data(), 1, frame.size(), file) == frame.size()) frames.push_back(frame);
  std::fclose(file);
  return frames;
}

struct NamedScreen {
  std::string name;
  Screen cells;
};

// The screens stepped through in turn: related ones (a menu pulled down, a dialog moved, a
// status line changed) and unrelated ones (another program, the sample's frames).
inline std::vector<NamedScreen> BudgetScreens(const char* samplePath) {
  std::vector<NamedScreen> screens = {{"desktop with a dialog", DesktopScreen()},
                                      {"dialog moved", DialogMovedScreen()},
                                      {"menu pulled down", MenuOpenScreen()},
                                      {"status line changed", StatusLineScreen()},
                                      {"file panels", FilePanelsScreen()}};
  std::vector<Screen> frames = SampleFrames(samplePath);
  for (std::size_t i = 0; i < frames.size(); ++i)
    screens.push_back({"sample frame " + std::to_string(i), frames[i]});
  return screens;
}

// Where the updates leave the cursor: on the status line, as a program waiting for a key.
inline constexpr int CursorRow = 24, CursorColumn = 0;

// The bytes of each update of the budget: the whole first screen drawn on a terminal whose
// content is unknown, then each screen in turn after the one before it (the first after the
// last), then the last again unchanged.
inline std::vector<std::size_t> UpdateBytes(const std::vector<NamedScreen>& screens,
                                            const RenderTarget& traits) {
  std::vector<std::size_t> bytes;
  ShownScreen shown;
  std::string out;
  RenderScreenUpdate(shown, screens[0].cells.data(), CursorRow, CursorColumn, traits, out);
  bytes.push_back(out.size());
  for (std::size_t i = 1; i <= screens.size(); ++i) {
    out.clear();
    RenderScreenUpdate(shown, screens[i % screens.size()].cells.data(), CursorRow, CursorColumn,
                       traits, out);
    bytes.push_back(out.size());
  }
  out.clear();
  RenderScreenUpdate(shown, screens[0].cells.data(), CursorRow, CursorColumn, traits, out);
  bytes.push_back(out.size());
  return bytes;
}

// The name of update `i` of UpdateBytes.
inline std::string UpdateName(const std::vector<NamedScreen>& screens, std::size_t i) {
  if (i == 0) return screens[0].name + ", whole";
  if (i <= screens.size()) return screens[i % screens.size()].name;
  return "identical frame";
}

// Line `n` of a long text file as an editor shows it: prose in varying lengths and indents.
inline std::string EditorLine(int n) {
  if (n % 9 == 8) return "";
  std::string line(static_cast<std::size_t>(n % 4 * 2), ' ');
  line += Prose[(n * 3) % 5].substr(0, static_cast<std::size_t>(24 + (n * 7) % 36));
  line += " (" + std::to_string(n) + ")";
  return line;
}

// A full-screen text editor: a title line, 23 lines of text from line `first` on in white on
// blue, and a status line with the line number.
inline Screen EditorTextScreen(int first) {
  Canvas canvas;
  canvas.Fill(' ', 0x1F);
  canvas.Bar(0, "File  Edit  Search  Options  Help", 0x70, 0x74);
  canvas.Text(0, 60, "NOTES.TXT", 0x70);
  for (int row = 1; row < 24; ++row) canvas.Text(row, 0, EditorLine(first + row - 1), 0x1F);
  canvas.Bar(24, "F1=Help", 0x30, 0x30);
  canvas.Text(24, 62, "Line:" + std::to_string(first + 1) + "  Col:1", 0x30);
  return canvas.cells;
}

// The desktop's editor window with its text from line `first` on.
inline Screen WindowTextScreen(int first) {
  Canvas canvas = EditorDesktop("12:00");
  canvas.Box(2, 2, 20, 66, 0x1F, true);
  canvas.Text(2, 28, " README.TXT ", 0x1E);
  for (int line = 0; line < 17; ++line)
    canvas.Text(3 + line, 4, EditorLine(first + line).substr(0, 60), 0x17);
  canvas.Shadow(2, 2, 20, 66);
  return canvas.cells;
}

// The file panels with the left one's list from entry `first` on: rows that are the same only
// in part, which no scroll of whole rows brings back.
inline Screen PanelListScreen(int first) {
  Canvas canvas;
  canvas.cells = FilePanelsScreen();
  for (int line = 0; line < 19; ++line) {
    canvas.Run(2 + line, 1, 38, ' ', 0x1B);
    canvas.Text(2 + line, 2, "FILE" + std::to_string(first + line) + ".PIC", 0x1B);
    canvas.Text(2 + line, 30, "  " + std::to_string(1000 + (first + line) * 37), 0x1B);
  }
  return canvas.cells;
}

// A shell's screen full of a listing, and the same screen cleared down to its prompt.
inline Screen ListingScreen() {
  Canvas canvas;
  canvas.Fill(' ', 0x07);
  for (int row = 0; row < 24; ++row)
    canvas.Text(row, 0, EditorLine(row * 5 + 3).substr(0, 70), 0x07);
  canvas.Text(24, 0, "C:\\NOTES>type notes.txt", 0x07);
  return canvas.cells;
}
inline Screen PromptScreen() {
  Canvas canvas;
  canvas.Fill(' ', 0x07);
  canvas.Text(0, 0, "C:\\NOTES>", 0x07);
  return canvas.cells;
}

struct ScreenPair {
  const char* name;
  Screen before, after;
};

// The full-screen editor with a scroll bar in the last column: arrows at its ends, the thumb
// where line `first` is in a file of 1,000 lines. Its cells stay while the text scrolls.
inline Screen EditorScrollBarScreen(int first) {
  Canvas canvas;
  canvas.cells = EditorTextScreen(first);
  for (int row = 1; row < 24; ++row) canvas.Run(row, 79, 1, 0xB1, 0x13);
  canvas.Run(1, 79, 1, 0x1E, 0x13);
  canvas.Run(23, 79, 1, 0x1F, 0x13);
  canvas.Run(2 + first * 20 / 1000, 79, 1, 0xFE, 0x13);
  return canvas.cells;
}

// The editor split in two views, each with its own place in the file.
inline Screen SplitEditorScreen(int top, int bottom) {
  Canvas canvas;
  canvas.cells = EditorTextScreen(top);
  canvas.Run(12, 0, 80, 0xC4, 0x1B);
  for (int row = 13; row < 24; ++row) {
    canvas.Run(row, 0, 80, ' ', 0x1F);
    canvas.Text(row, 0, EditorLine(bottom + row - 13), 0x1F);
  }
  return canvas.cells;
}

inline Screen DialogAt(int top, int left) {
  Canvas canvas = EditorDesktop("12:00");
  SaveDialog(canvas, top, left);
  return canvas.cells;
}

// The dialog over a plain desktop: blanks behind it, a menu bar and a key bar.
inline Screen PlainDialogAt(int top, int left) {
  Canvas canvas;
  canvas.Fill(' ', 0x17);
  canvas.Bar(0, "File  Edit  Search  View  Options  Window  Help", 0x70, 0x74);
  canvas.Bar(24, "F1 Help  F2 Save  F3 Open  Alt-X Exit", 0x30, 0x34);
  SaveDialog(canvas, top, left);
  return canvas.cells;
}

// Screens where blocks moved with cells that stayed, several blocks by their own distances, and
// windows moved sideways.
inline std::vector<ScreenPair> MovedPairs() {
  return {{"scroll bar, one line", EditorScrollBarScreen(10), EditorScrollBarScreen(11)},
          {"scroll bar, three up", EditorScrollBarScreen(40), EditorScrollBarScreen(37)},
          {"two views, up 1 and down 2", SplitEditorScreen(10, 40), SplitEditorScreen(11, 38)},
          {"dialog down 1, right 3", DialogAt(8, 24), DialogAt(9, 27)},
          {"dialog left 4", DialogAt(8, 24), DialogAt(8, 20)},
          {"dialog up 2, left 2", DialogAt(8, 24), DialogAt(6, 22)},
          {"dialog down 1, right 3, plain desktop", PlainDialogAt(8, 24), PlainDialogAt(9, 27)}};
}

// Screens that follow each other as a listing is scrolled or paged, in a whole-screen editor
// and inside a window, and a screen cleared down to a prompt.
inline std::vector<ScreenPair> ScrolledPairs() {
  return {{"editor scrolled one line", EditorTextScreen(10), EditorTextScreen(11)},
          {"editor scrolled five lines", EditorTextScreen(11), EditorTextScreen(16)},
          {"editor paged down", EditorTextScreen(16), EditorTextScreen(37)},
          {"editor scrolled three up", EditorTextScreen(37), EditorTextScreen(34)},
          {"editor paged up", EditorTextScreen(34), EditorTextScreen(13)},
          {"window scrolled one line", WindowTextScreen(4), WindowTextScreen(5)},
          {"window scrolled two up", WindowTextScreen(5), WindowTextScreen(3)},
          {"one panel scrolled", PanelListScreen(0), PanelListScreen(1)},
          {"cleared to a prompt", ListingScreen(), PromptScreen()}};
}

// The bytes of the update from each pair's first screen (drawn whole before) to its second.
inline std::vector<std::size_t> PairBytes(const std::vector<ScreenPair>& pairs,
                                          const RenderTarget& traits) {
  std::vector<std::size_t> bytes;
  for (const ScreenPair& pair : pairs) {
    ShownScreen shown;
    std::string out;
    RenderScreenUpdate(shown, pair.before.data(), CursorRow, CursorColumn, traits, out);
    out.clear();
    RenderScreenUpdate(shown, pair.after.data(), CursorRow, CursorColumn, traits, out);
    bytes.push_back(out.size());
  }
  return bytes;
}

// `caps` without the forms that move rows and erase below.
inline TerminalFeatures WithoutRowMoves(TerminalFeatures caps) {
  caps.scrollRegion = caps.index = caps.reverseIndex = caps.indexCount = false;
  caps.reverseIndexCount = caps.insertLine = caps.deleteLine = false;
  caps.insertLines = caps.deleteLines = caps.eraseBelow = false;
  caps.insertCharacter = caps.deleteCharacter = false;
  caps.insertCharacters = caps.deleteCharacters = false;
  return caps;
}

// The bytes of each update of UpdateBytes with the UTF-8 glyphs, one row per real terminal kind
// (TerminalKinds), sent by the renderer before it chose its bytes by cost (one CUP per run of
// changed cells or up to 8 cells sent again, cells compared byte for byte, every colour half
// that differs, no erasing), with today's SGR forms for 8 colours and none. Measured once and
// kept as the yardstick of the budgets.
inline constexpr std::size_t UpdateCount = 12;
inline constexpr std::size_t LandedBytes[][UpdateCount] = {
    /* xterm-256color, 24-bit */ {7213, 1928, 1536, 78, 3601, 3727, 13820, 9218, 8055, 4100, 7205,
                                  0},
    /* xterm-256color */ {5981, 1568, 1324, 68, 3204, 3211, 9224, 6798, 6570, 3503, 5973, 0},
    /* xterm */ {4765, 1232, 1094, 57, 2856, 2790, 5829, 4501, 5095, 3035, 4757, 0},
    /* screen */ {4765, 1232, 1094, 57, 2856, 2790, 5829, 4501, 5095, 3035, 4757, 0},
    /* tmux-256color */ {5981, 1568, 1324, 68, 3204, 3211, 9224, 6798, 6570, 3503, 5973, 0},
    /* linux */ {4799, 1249, 1096, 62, 2871, 2797, 7277, 4627, 5226, 3072, 4794, 0},
    /* vt100 */ {3818, 976, 920, 47, 2576, 2444, 2744, 2564, 3954, 2683, 3808, 0},
    /* unknown terminal */ {4765, 1232, 1094, 57, 2856, 2790, 5829, 4501, 5095, 3035, 4757, 0}};

// The share of the yardstick's bytes the whole set may take on each real terminal kind: 85%,
// except on screen, which has no erasing (neither bce nor ech) and short colour changes (16
// colours): there the updates are mostly glyphs that must be sent as they are (about 23,250 of
// the 30,928 bytes), and the colour changes are within 2% of the fewest the drawn cells need.
inline constexpr double MaxShareOfLanded[] = {0.85, 0.85, 0.85, 0.86, 0.85, 0.85, 0.85, 0.85};

}  // namespace host::captured
