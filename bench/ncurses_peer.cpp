// The peer the viewer's bytes are measured against: the frames of a picture file drawn with
// ncurses, the same glyphs in the same colours, one refresh per frame. "+" shows the next frame,
// "-" the previous one, Esc ends. A careful program: insert and delete line and character, the
// cursor left where it is, the terminal's default colours kept, so that no update ends with a
// cursor park or a colour reset. Run by bench/side_by_side.py in a pseudo-terminal; the viewer
// itself links nothing of it.
//
//   ncurses_peer PICTURE               the frames on the terminal, one refresh a key
//   ncurses_peer --updates N PICTURE   the instruction count's side: the update from the first
//                                      frame to the second N times, to /dev/null (LINES=25 and
//                                      COLUMNS=80 set the size), callgrind's collection switched
//                                      on only inside the second frame's doupdate
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

#include <valgrind/callgrind.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "pure/colours.h"
#include "pure/glyphs.h"
#include "pure/render_target.h"

namespace {

using host::CellBytes;
using host::ScreenBytes;
using host::ScreenColumns;
using host::ScreenRows;

// The terminal's colour number of VGA colour `vga`, as exactly as it has it.
int PeerColour(int vga) {
  if (COLORS >= 0x1000000) {
    host::Rgb rgb = host::VgaColour(vga);
    return rgb.r << 16 | rgb.g << 8 | rgb.b;
  }
  if (COLORS >= 256) return host::Palette256Index(vga);
  return host::AnsiColourNumber(vga & 7) | (COLORS >= 16 ? vga & 8 : 0);
}

// One colour pair for each foreground and background: 1 + foreground + 16 * background.
void MakePairs() {
  start_color();
  for (int background = 0; background < 8; ++background)
    for (int foreground = 0; foreground < 16; ++foreground)
      init_extended_pair(1 + foreground + 16 * background, PeerColour(foreground),
                         PeerColour(background));
}

// Puts a frame into the screen's window, for the next doupdate.
void PutFrame(const std::uint8_t* frame) {
  for (int row = 0; row < ScreenRows; ++row) {
    for (int column = 0; column < ScreenColumns; ++column) {
      const std::uint8_t* cell = frame + (row * ScreenColumns + column) * CellBytes;
      wchar_t glyph[2] = {static_cast<wchar_t>(host::GlyphCodePoint(cell[0])), 0};
      int pair = 1 + (cell[1] & 15) + 16 * ((cell[1] >> 4) & 7);
      attr_t attributes = (cell[1] & 0x80) != 0 ? A_BLINK : A_NORMAL;
      cchar_t drawn;
      setcchar(&drawn, glyph, attributes, 0, &pair);
      mvadd_wch(row, column, &drawn);
    }
  }
  wnoutrefresh(stdscr);
}

void DrawFrame(const std::uint8_t* frame) {
  PutFrame(frame);
  doupdate();
}

// The settings of a careful program, on the screen made with initscr or newterm.
void SetUp() {
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  idlok(stdscr, TRUE);    // insert and delete line, scrolling regions: what the measure is about
  idcok(stdscr, TRUE);    // insert and delete character
  leaveok(stdscr, TRUE);  // no cursor park after each refresh
  curs_set(0);
  use_default_colors();  // no colour reset after each refresh
  MakePairs();
}

// The second frame's update after the first, `count` times, only its doupdate collected.
int MeasureUpdates(const std::vector<std::uint8_t>& bytes, int count) {
  std::FILE* sink = std::fopen("/dev/null", "w");
  if (sink == nullptr || newterm(nullptr, sink, stdin) == nullptr) return 1;
  SetUp();
  for (int i = 0; i < count; ++i) {
    DrawFrame(bytes.data());
    PutFrame(bytes.data() + ScreenBytes);
    CALLGRIND_TOGGLE_COLLECT;
    doupdate();
    CALLGRIND_TOGGLE_COLLECT;
  }
  endwin();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool measure = argc == 4 && std::strcmp(argv[1], "--updates") == 0;
  if (argc != 2 && !measure) {
    std::fprintf(stderr, "usage: %s [--updates N] PICTURE\n", argv[0]);
    return 2;
  }
  std::ifstream file(argv[argc - 1], std::ios::binary);
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
  int frames = static_cast<int>(bytes.size() / ScreenBytes);
  if (frames == 0 || (measure && frames < 2)) return 1;
  std::setlocale(LC_ALL, "");
  if (measure) return MeasureUpdates(bytes, std::atoi(argv[2]));
  initscr();
  SetUp();
  int frame = 0;
  DrawFrame(bytes.data());
  for (int key = getch(); key != 27 && key != ERR; key = getch()) {
    int next = key == '+' ? frame + 1 : key == '-' ? frame - 1 : frame;
    if (next == frame || next < 0 || next >= frames) continue;
    frame = next;
    DrawFrame(bytes.data() + static_cast<std::size_t>(frame) * ScreenBytes);
  }
  endwin();
  return 0;
}
