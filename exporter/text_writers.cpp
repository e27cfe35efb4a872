#include "exporter/text_writers.h"

#include "pure/colours.h"
#include "pure/glyphs.h"

namespace exporter {
namespace {

void AppendColour(std::string& out, int vga, host::ColourLayer layer, host::ColourMode mode) {
  out += host::ColourParameter(vga, layer, mode);
}

// The colours and blink one attribute shows.
struct Look {
  int foreground;
  int background;
  bool blink;
};

constexpr std::uint8_t FullBlock = 0xDB;

// A full block that does not blink shows its foreground edge to edge: its background is sent
// as the foreground, so that the seams terminal fonts leave between cells show no other colour.
Look LookOf(std::uint8_t ch, std::uint8_t attribute, bool ice) {
  Look look = ice ? Look{attribute & 0x0F, attribute >> 4, false}
                  : Look{attribute & 0x0F, (attribute >> 4) & 7, (attribute & 0x80) != 0};
  if (ch == FullBlock && !look.blink) look.background = look.foreground;
  return look;
}

// The SGR that turns `from` into `to`; `from` empty after a reset: everything is sent.
void AppendChange(std::string& out, const Look* from, const Look& to, host::ColourMode mode) {
  std::size_t start = out.size();
  auto separate = [&] {
    if (out.size() > start) out += ';';
  };
  out += "\x1b[";
  start = out.size();
  if (!from || from->foreground != to.foreground)
    AppendColour(out, to.foreground, host::ColourLayer::Foreground, mode);
  if (!from || from->background != to.background) {
    separate();
    AppendColour(out, to.background, host::ColourLayer::Background, mode);
  }
  if (from ? from->blink != to.blink : to.blink) {
    separate();
    out += to.blink ? "5" : "25";
  }
  out += 'm';
}

}  // namespace

namespace {

// 24-bit, 256 and 16 colours show every colour of the picture, bright backgrounds included.
bool ShowsEveryColour(host::ColourMode mode) {
  return mode == host::ColourMode::TrueColour || mode == host::ColourMode::Palette256 ||
         mode == host::ColourMode::Ansi16;
}

void AppendRowInColours(std::string& out, const std::uint8_t* cells, const AnsiStyle& style) {
  Look current{};
  for (int col = 0; col < host::ScreenColumns; ++col) {
    Look look = LookOf(cells[2 * col], cells[2 * col + 1], style.ice);
    if (col == 0)
      AppendChange(out, nullptr, look, style.mode);
    else if (look.foreground != current.foreground || look.background != current.background ||
             look.blink != current.blink)
      AppendChange(out, &current, look, style.mode);
    current = look;
    out += host::GlyphBytes(cells[2 * col], host::GlyphSet::Utf8);
  }
}

// With 8 colours or none, the row is drawn as the viewer draws it on such a terminal: bold for
// the bright foregrounds, or the monochrome monitor's bold, underline and reverse video. A
// bright background has no colour there: with --ice bit 7 is left out.
void AppendRowAsTheTerminalShows(std::string& out, const std::uint8_t* cells,
                                 const AnsiStyle& style) {
  int shown = host::DefaultColours;  // the row before ended with a reset
  for (int col = 0; col < host::ScreenColumns; ++col) {
    std::uint8_t attribute = cells[2 * col + 1];
    if (style.ice) attribute &= 0x7F;
    if (style.mode == host::ColourMode::Monochrome)
      attribute = host::MonochromeAttribute(attribute, style.caps);
    else if (cells[2 * col] == FullBlock && !(style.caps.blink && (attribute & 0x80) != 0))
      attribute = static_cast<std::uint8_t>(host::SolidBlockAttribute(attribute, style.mode));
    if (attribute != shown) {
      host::AppendAttributeChange(out, shown, attribute, style.mode, style.caps);
      shown = attribute;
    }
    out += host::GlyphBytes(cells[2 * col], host::GlyphSet::Utf8);
  }
}

}  // namespace

void AppendAnsiFrame(std::string& out, FrameBytes frame, const AnsiStyle& style) {
  for (int row = 0; row < host::ScreenRows; ++row) {
    const std::uint8_t* cells = frame.data() + row * host::RowBytes;
    if (ShowsEveryColour(style.mode))
      AppendRowInColours(out, cells, style);
    else
      AppendRowAsTheTerminalShows(out, cells, style);
    out += "\x1b[0m\n";  // the terminal's own colours again before the line ends
  }
}

void AppendTextFrame(std::string& out, FrameBytes frame) {
  for (int row = 0; row < host::ScreenRows; ++row) {
    const std::uint8_t* cells = frame.data() + row * host::RowBytes;
    for (int col = 0; col < host::ScreenColumns; ++col)
      out += host::GlyphBytes(cells[2 * col], host::GlyphSet::Utf8);
    out += '\n';
  }
}

}  // namespace exporter
