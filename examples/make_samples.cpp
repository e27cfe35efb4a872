// make_samples DIRECTORY: writes two sample pictures into DIRECTORY.
//   sample.txt  a colour picture of five 4000-byte frames (80x25 cells, character byte then
//               attribute byte, row by row): a title page, the 256 character codes, the 256
//               attributes, a desktop of windows and a dialog, and blinking text.
//   mono.txt    a monochrome picture (80 characters a row, 25 rows) of a framed text screen.
// The output is the same on every run.
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The drawing functions also use literal rows and columns laid out for an 80x25 screen, so
// changing these sizes does not move their contents; Put drops whatever falls outside.
constexpr int Columns = 80;
constexpr int Rows = 25;
constexpr int FrameBytes = Columns * Rows * 2;

using Bytes = std::vector<std::uint8_t>;

// The corners and edges of a frame drawn in CP437 line characters.
struct BoxStyle {
  std::uint8_t TopLeft, TopRight, BottomLeft, BottomRight, Horizontal, Vertical;
};
constexpr BoxStyle SingleLine{0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3};
constexpr BoxStyle DoubleLine{0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA};

// CP437 codes used on their own.
constexpr std::uint8_t LightShade = 0xB0;
constexpr std::uint8_t MediumShade = 0xB1;
constexpr std::uint8_t LowerHalf = 0xDC;
constexpr std::uint8_t UpperHalf = 0xDF;
constexpr std::uint8_t SmallSquare = 0xFE;
constexpr std::uint8_t ArrowUp = 0x1E;
constexpr std::uint8_t ArrowDown = 0x1F;
constexpr std::uint8_t Bullet = 0x07;
constexpr std::uint8_t LeftTee = 0xC3;
constexpr std::uint8_t RightTee = 0xB4;

constexpr char HexDigits[] = "0123456789ABCDEF";

// One 80x25 colour screen.
class Canvas {
 public:
  // Gives each of the 2000 cells a character and an attribute, so a page draws only what differs
  // from its background.
  Canvas(std::uint8_t ch, std::uint8_t attribute) {
    for (int row = 0; row < Rows; ++row) FillRow(row, 0, Columns - 1, ch, attribute);
  }

  void Put(int row, int col, std::uint8_t ch, std::uint8_t attribute) {
    // Cells outside the screen are dropped without notice. Write, FillRow, Fill and Box draw
    // through Put, so this one test keeps them inside the array, and a text that is too long is
    // cut at the right edge instead of running on into the next row.
    if (row < 0 || row >= Rows || col < 0 || col >= Columns) return;
    cells_[Offset(row, col)] = ch;
    cells_[Offset(row, col) + 1] = attribute;
  }

  // Keeps the character and gives the cell another attribute (a shadow).
  void Recolour(int row, int col, std::uint8_t attribute) {
    // A shadow reaches past its window and needs the same clipping: a window ending in column 78
    // gets only one of its two shadow columns.
    if (row < 0 || row >= Rows || col < 0 || col >= Columns) return;
    cells_[Offset(row, col) + 1] = attribute;
  }

  void Write(int row, int col, std::string_view text, std::uint8_t attribute) {
    // The column also advances over clipped cells, so a text that begins left of the screen shows
    // its tail in the right place.
    for (char ch : text) Put(row, col++, static_cast<std::uint8_t>(ch), attribute);
  }

  void WriteCentred(int row, int left, int right, std::string_view text, std::uint8_t attribute) {
    const int width = right - left + 1;
    // "Keys" between columns 20 and 59 starts at 20 + (40 - 4) / 2 = 38; an odd blank left over
    // goes to the right. The cast keeps the subtraction signed, so a text wider than the span
    // starts left of it instead of at a huge unsigned value.
    Write(row, left + (width - static_cast<int>(text.size())) / 2, text, attribute);
  }

  void FillRow(int row, int left, int right, std::uint8_t ch, std::uint8_t attribute) {
    for (int col = left; col <= right; ++col) Put(row, col, ch, attribute);
  }

  void Fill(int top, int left, int bottom, int right, std::uint8_t ch, std::uint8_t attribute) {
    for (int row = top; row <= bottom; ++row) FillRow(row, left, right, ch, attribute);
  }

  // A frame of line characters with a blank inside.
  void Box(int top, int left, int bottom, int right, const BoxStyle& style,
           std::uint8_t attribute) {
    // Blanking the inside erases what was there, so titles, labels and contents are drawn after
    // their box. All four bounds belong to the frame itself.
    Fill(top + 1, left + 1, bottom - 1, right - 1, ' ', attribute);
    FillRow(top, left + 1, right - 1, style.Horizontal, attribute);
    FillRow(bottom, left + 1, right - 1, style.Horizontal, attribute);
    for (int row = top + 1; row < bottom; ++row) {
      Put(row, left, style.Vertical, attribute);
      Put(row, right, style.Vertical, attribute);
    }
    Put(top, left, style.TopLeft, attribute);
    Put(top, right, style.TopRight, attribute);
    Put(bottom, left, style.BottomLeft, attribute);
    Put(bottom, right, style.BottomRight, attribute);
  }

  // The shadow a window casts: two columns to its right and one row below, dark grey on black.
  void Shadow(int top, int left, int bottom, int right) {
    // What the shadow falls on has to be drawn first, since only attributes change. For the box
    // 16, 20, 20, 59 it covers columns 60 and 61 of rows 17 to 21 and columns 22 to 61 of row 21.
    for (int row = top + 1; row <= bottom + 1; ++row) {
      Recolour(row, right + 1, 0x08);
      Recolour(row, right + 2, 0x08);
    }
    for (int col = left + 2; col <= right + 2; ++col) Recolour(bottom + 1, col, 0x08);
  }

  const std::array<std::uint8_t, FrameBytes>& Cells() const { return cells_; }

 private:
  // Row 2, column 4 gives (160 + 4) * 2 = 328 for the character and 329 for its attribute. The
  // callers check the range first.
  static int Offset(int row, int col) { return (row * Columns + col) * 2; }

  std::array<std::uint8_t, FrameBytes> cells_{};
};

std::string HexByte(int value) {
  // The braces build a string of two characters: 142 gives "8E". Bits above the low eight are
  // ignored.
  return {HexDigits[(value >> 4) & 0xF], HexDigits[value & 0xF]};
}

Canvas TitlePage() {
  Canvas page(' ', 0x1F);
  page.Box(0, 0, Rows - 1, Columns - 1, DoubleLine, 0x1B);
  page.WriteCentred(2, 0, Columns - 1, "LUMAPIX sample picture", 0x1E);
  page.WriteCentred(3, 0, Columns - 1, "five frames of an 80x25 PC colour text screen", 0x17);
  page.Box(5, 12, 13, 67, SingleLine, 0x1F);
  page.Write(5, 15, " The frames ", 0x1E);
  const std::array<std::string_view, 5> lines = {
      "0  this page", "1  the 256 character codes", "2  the 256 attributes",
      "3  windows, a menu bar, a dialog and shadows", "4  blinking cells (attribute bit 7)"};
  // The five entries take rows 7 to 11 of a box whose bottom edge is row 13, which leaves room for
  // one more.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    page.Put(7 + static_cast<int>(i), 15, Bullet, 0x1A);
    page.Write(7 + static_cast<int>(i), 17, lines[i], 0x1F);
  }
  page.Box(16, 20, 20, 59, DoubleLine, 0x4F);
  page.Shadow(16, 20, 20, 59);
  page.WriteCentred(17, 20, 59, "Keys", 0x4E);
  page.WriteCentred(18, 20, 59, "+ next, - previous, Esc ends", 0x4F);
  // The 28 characters of the line above, centred in columns 20 to 59, start at column 26, which
  // puts the plus at 26, the minus at 34 and "Esc" at 46. These three writes only recolour them,
  // so a change to that text or its box needs new columns here.
  page.Put(18, 26, '+', 0x4E);
  page.Put(18, 34, '-', 0x4E);
  page.Write(18, 46, "Esc", 0x4E);
  return page;
}

// A 16x16 grid with hex labels: row = high digit, column = low digit. Cell (high, low) starts
// at column 8 + 4 * low of row 5 + high.
void DrawGridLabels(Canvas& chart, std::uint8_t attribute) {
  for (int digit = 0; digit < 16; ++digit) {
    // The column labels stand one column right of each cell's start, from 9 for digit 0 to 69 for
    // digit F. The callers draw their box first, as it would blank the labels.
    chart.Put(4, 9 + 4 * digit, HexDigits[digit], attribute);
    chart.Put(5 + digit, 4, HexDigits[digit], attribute);
    chart.Put(5 + digit, 5, '_', attribute);
  }
}

Canvas CharacterChart() {
  Canvas chart(' ', 0x17);
  chart.WriteCentred(1, 0, Columns - 1, "The 256 character codes", 0x1E);
  chart.WriteCentred(2, 0, Columns - 1, "row: high hex digit, column: low hex digit", 0x17);
  chart.Box(3, 2, 21, 73, SingleLine, 0x13);
  DrawGridLabels(chart, 0x1E);
  for (int code = 0; code < 256; ++code) {
    // Code 41h lands in row 5 + 4 = 9, column 9 + 4 * 1 = 13, right under its column label.
    // Control codes are stored like any other code.
    chart.Put(5 + code / 16, 9 + 4 * (code % 16), static_cast<std::uint8_t>(code), 0x1F);
  }
  chart.WriteCentred(23, 0, Columns - 1, "00h and 20h are blanks, FFh is a non-breaking blank",
                     0x17);
  return chart;
}

Canvas AttributeChart() {
  Canvas chart(' ', 0x07);
  chart.WriteCentred(1, 0, Columns - 1, "The 256 attributes", 0x0F);
  chart.WriteCentred(2, 0, Columns - 1, "row: blink and background, column: foreground", 0x07);
  chart.Box(3, 2, 21, 73, SingleLine, 0x08);
  DrawGridLabels(chart, 0x0E);
  for (int attribute = 0; attribute < 256; ++attribute) {
    const int row = 5 + attribute / 16;
    const int col = 8 + 4 * (attribute % 16);
    // The sample is four columns wide, as wide as the grid step, so neighbours touch without a
    // gap. Attribute 1Fh fills columns 68 to 71 of row 6, still inside the box that ends in column
    // 73.
    chart.Write(row, col, " " + HexByte(attribute) + " ", static_cast<std::uint8_t>(attribute));
  }
  chart.WriteCentred(23, 0, Columns - 1,
                     "bits 0-3 foreground, bits 4-6 background, bit 7 blink (rows 8_ to F_)", 0x07);
  return chart;
}

void DrawMenuBar(Canvas& screen) {
  screen.FillRow(0, 0, Columns - 1, ' ', 0x70);
  const std::array<std::string_view, 6> items = {"File", "Edit",    "Search",
                                                 "View", "Options", "Help"};
  int col = 2;
  for (std::string_view item : items) {
    screen.Write(0, col, item, 0x70);
    screen.Put(0, col, static_cast<std::uint8_t>(item[0]), 0x74);
    // Three blanks separate the items: "File" starts in column 2, "Edit" in 2 + 4 + 3 = 9 and
    // "Search" in 16.
    col += static_cast<int>(item.size()) + 3;
  }
  // "File" is shown as the open item, with one blank of highlight on either side. This has to
  // follow the loop, which would otherwise paint the normal colours over it.
  screen.FillRow(0, 1, 6, ' ', 0x20);
  screen.Write(0, 2, "File", 0x2F);
}

void DrawStatusBar(Canvas& screen) {
  screen.FillRow(Rows - 1, 0, Columns - 1, ' ', 0x70);
  const std::array<std::pair<std::string_view, std::string_view>, 4> keys = {
      {{"F1", "Help"}, {"F2", "Save"}, {"F3", "Open"}, {"Alt-X", "Exit"}}};
  int col = 1;
  for (const auto& [key, action] : keys) {
    screen.Write(Rows - 1, col, key, 0x74);
    // One blank parts a key from its action and three part the pairs: "F1" is in column 1, "Help"
    // in 4 and "F2" in 4 + 4 + 3 = 11.
    col += static_cast<int>(key.size()) + 1;
    screen.Write(Rows - 1, col, action, 0x70);
    col += static_cast<int>(action.size()) + 3;
  }
}

void DrawEditorWindow(Canvas& screen) {
  screen.Box(2, 1, 15, 44, DoubleLine, 0x1F);
  screen.Shadow(2, 1, 15, 44);
  // The title and the bracketed square replace parts of the top edge, so they come after the box.
  screen.Write(2, 17, " NOTES.TXT ", 0x1E);
  screen.Write(2, 3, "[", 0x1F);
  screen.Put(2, 4, SmallSquare, 0x1A);
  screen.Write(2, 5, "]", 0x1F);
  const std::array<std::string_view, 6> text = {
      "Monday: back up the disks.", "Tuesday: print the report.", "Wednesday: call the shop",
      "  about the new monitor.",   "Thursday: AUTOEXEC.BAT",     "Friday: lunch at noon."};
  for (std::size_t i = 0; i < text.size(); ++i) {
    screen.Write(4 + static_cast<int>(i), 3, text[i], 0x1E);
  }
  screen.Write(15, 3, " 1:1 ", 0x1F);
}

void DrawListWindow(Canvas& screen) {
  screen.Box(5, 50, 20, 77, SingleLine, 0x30);
  screen.Shadow(5, 50, 20, 77);
  screen.Write(5, 58, " Directory ", 0x3F);
  const std::array<std::string_view, 9> files = {
      "..          <DIR>",    "DOS         <DIR>",    "GAMES       <DIR>",
      "AUTOEXEC BAT     412", "COMMAND  COM   54645", "CONFIG   SYS     160",
      "NOTES    TXT    1873", "PHOTO    TXT   12000", "README   DOC    7731"};
  for (std::size_t i = 0; i < files.size(); ++i) {
    screen.Write(7 + static_cast<int>(i), 53, files[i], 0x30);
  }
  // Entry 6 sits in row 7 + 6 = 13. The selection bar blanks that row in its own colours and
  // writes the entry again, so the row and the index must change together.
  screen.FillRow(13, 51, 75, ' ', 0x1F);
  screen.Write(13, 53, files[6], 0x1F);
  // The scroll bar replaces the window's right edge between its corners: arrows in rows 6 and 19,
  // the track between them, and the thumb put last so that the track does not cover it.
  screen.Put(6, 77, ArrowUp, 0x13);
  for (int row = 7; row <= 18; ++row) screen.Put(row, 77, LightShade, 0x13);
  screen.Put(10, 77, SmallSquare, 0x13);
  screen.Put(19, 77, ArrowDown, 0x13);
}

void DrawButton(Canvas& screen, int row, int col, std::string_view label) {
  screen.Write(row, col, label, 0x2F);
  // Half blocks make a shadow half a row thick. A seven-character label in column 16 covers
  // columns 16 to 22; the lower half goes in column 23 and the upper halves under columns 17 to
  // 23. Their attribute has the dialog's background, so the empty halves blend in.
  screen.Put(row, col + static_cast<int>(label.size()), LowerHalf, 0x70);
  screen.FillRow(row + 1, col + 1, col + static_cast<int>(label.size()), UpperHalf, 0x70);
}

void DrawDialog(Canvas& screen) {
  screen.Box(10, 12, 18, 48, DoubleLine, 0x70);
  screen.Shadow(10, 12, 18, 48);
  screen.Write(10, 26, " Confirm ", 0x7F);
  // The tees replace cells of the dialog's vertical edges in row 12, and the line between them
  // separates the question from the rest.
  screen.Put(12, 12, LeftTee, 0x70);
  screen.Put(12, 48, RightTee, 0x70);
  screen.FillRow(12, 13, 47, SingleLine.Horizontal, 0x70);
  screen.WriteCentred(11, 12, 48, "Save changes to NOTES.TXT?", 0x70);
  screen.WriteCentred(14, 12, 48, "Your last edit is not saved yet.", 0x70);
  DrawButton(screen, 16, 16, "  Yes  ");
  DrawButton(screen, 16, 27, "  No   ");
  DrawButton(screen, 16, 38, " Cancel ");
}

Canvas Desktop() {
  Canvas screen(MediumShade, 0x17);
  // Later parts cover earlier ones, and each shadow darkens what is already drawn. The dialog
  // therefore follows both windows: it overlaps the editor, and its shadow reaches column 50, the
  // left edge of the list.
  DrawMenuBar(screen);
  DrawEditorWindow(screen);
  DrawListWindow(screen);
  DrawDialog(screen);
  DrawStatusBar(screen);
  return screen;
}

Canvas BlinkingCells() {
  Canvas screen(' ', 0x07);
  screen.Box(0, 0, Rows - 1, Columns - 1, DoubleLine, 0x0B);
  screen.WriteCentred(2, 0, Columns - 1, "Blinking cells: attribute bit 7", 0x0F);
  // Three pairs that differ only in bit 7, so each steady colour stands directly above its
  // blinking twin.
  const std::array<std::uint8_t, 6> attributes = {0x0E, 0x8E, 0x4F, 0xCF, 0x1A, 0x9A};
  for (std::size_t i = 0; i < attributes.size(); ++i) {
    const int row = 5 + 2 * static_cast<int>(i);
    const std::uint8_t attribute = attributes[i];
    const bool blinks = (attribute & 0x80) != 0;
    screen.Write(row, 6, "attribute " + HexByte(attribute), 0x07);
    screen.Write(row, 24, blinks ? " This text blinks. " : " This text stays.  ", attribute);
  }
  for (int col = 50; col <= 73; ++col) {
    // Two falling diagonals of twelve stars each: column 50 goes to row 5 + 2 = 7, column 59 to
    // row 16, and column 60 starts again at row 5. Odd columns blink.
    screen.Put(5 + (col % 12), col, '*', (col % 2) != 0 ? 0x8C : 0x0C);
  }
  screen.WriteCentred(Rows - 3, 0, Columns - 1, "Esc ends, - goes back", 0x07);
  return screen;
}

Bytes ColourPicture() {
  Bytes picture;
  // The list keeps the five canvases alive for the whole loop and sets the order of the frames.
  // They are joined without header or separator, 5 * 4000 = 20000 bytes.
  for (const Canvas& frame :
       {TitlePage(), CharacterChart(), AttributeChart(), Desktop(), BlinkingCells()}) {
    picture.insert(picture.end(), frame.Cells().begin(), frame.Cells().end());
  }
  return picture;
}

// A text screen framed in ASCII, so that its conversion reads well in any editor.
Bytes MonochromePicture() {
  // Each row must stay exactly 80 characters long: the rows are joined without line ends, and one
  // extra character would shift everything after it. The result is 25 * 80 = 2000 bytes.
  std::vector<std::string> rows(Rows, "|" + std::string(Columns - 2, ' ') + "|");
  const std::string border = "+" + std::string(Columns - 2, '-') + "+";
  rows.front() = rows[2] = rows.back() = border;
  const std::array<std::pair<int, std::string_view>, 12> text = {{
      {1, "GRISCOPY sample: a monochrome picture"},
      {4, "A monochrome picture holds the characters of the screen, 80 to a row,"},
      {5, "without attributes. The converter appends it to a text file and ends"},
      {6, "every row with CR LF, so that each screen row becomes one line."},
      {8, "Directory of C:\\NOTES"},
      {10, "AUTOEXEC BAT       412   01-05-94   9:12a"},
      {11, "CONFIG   SYS       160   01-05-94   9:12a"},
      {12, "NOTES    TXT      1873   03-11-94   4:40p"},
      {13, "PHOTO    TXT     12000   03-12-94  10:02a"},
      {14, "        4 file(s)      14445 bytes"},
      {16, "C:\\NOTES>"},
      {23, "Rows 1 to 25, 80 columns each."},
  }};
  // Replacing as many characters as are put in keeps the row's length. From column 2 a line may
  // have up to 77 characters before it overwrites the closing bar, and more than 78 would lengthen
  // the row.
  for (const auto& [row, line] : text) rows[row].replace(2, line.size(), line);
  Bytes picture;
  for (const std::string& row : rows) picture.insert(picture.end(), row.begin(), row.end());
  return picture;
}

// Writes bytes to path; on failure prints why to standard error and returns false.
bool WriteFile(const std::string& path, const Bytes& bytes) {
  // Binary mode keeps the bytes as they are, with no line-end translation; an existing file is
  // replaced.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "make_samples: cannot create %s: %s\n", path.c_str(),
                 std::strerror(errno));
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Saved before fclose, which may change errno. The message uses this value when the write failed
  // and the later errno when only the close did.
  const int writeError = errno;
  // Closing also flushes buffered bytes, so a full disk may show only here; its result counts as
  // much as the write's. The file is closed after a failed write too.
  const bool closed = std::fclose(file) == 0;
  if (written && closed) return true;
  std::fprintf(stderr, "make_samples: cannot write %s: %s\n", path.c_str(),
               std::strerror(written ? errno : writeError));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_samples <directory>\n");
    return 2;
  }
  const std::string directory = argv[1];
  const bool colour = WriteFile(directory + "/sample.txt", ColourPicture());
  // The second picture is neither built nor written when the first failed. A failed write gives
  // exit code 1, a wrong argument count 2.
  const bool mono = colour && WriteFile(directory + "/mono.txt", MonochromePicture());
  return mono ? 0 : 1;
}
