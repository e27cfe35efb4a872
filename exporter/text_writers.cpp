#include "exporter/text_writers.h"

#include "pure/colours.h"
#include "pure/glyphs.h"

namespace exporter {
namespace {

void AppendNumber(std::string& out, int value) {
  out += std::to_string(value);
}

// "38;2;R;G;B", "38;5;N" or "3N"/"9N" for the foreground (layer 38); the same for the
// background (layer 48), whose bright half exists only with --ice.
void AppendColour(std::string& out, int vga, int layer, host::ColourMode mode) {
  if (mode == host::ColourMode::Ansi16) {
    int base = layer == 38 ? 30 : 40;
    if (vga & 8) base += 60;  // 90-97, 100-107: the bright colours
    AppendNumber(out, base + host::AnsiColourNumber(vga));
    return;
  }
  AppendNumber(out, layer);
  if (mode == host::ColourMode::Palette256) {
    out += ";5;";
    AppendNumber(out, host::Palette256Index(vga));
    return;
  }
  host::Rgb rgb = host::VgaColour(vga);
  out += ";2;";
  AppendNumber(out, rgb.r);
  out += ';';
  AppendNumber(out, rgb.g);
  out += ';';
  AppendNumber(out, rgb.b);
}

// The colours and blink one attribute shows.
struct Look {
  int foreground;
  int background;
  bool blink;
};

Look LookOf(std::uint8_t attribute, bool ice) {
  if (ice) return {attribute & 0x0F, attribute >> 4, false};
  return {attribute & 0x0F, (attribute >> 4) & 7, (attribute & 0x80) != 0};
}

// The SGR that turns `from` into `to`; `from` empty after a reset: everything is sent.
void AppendChange(std::string& out, const Look* from, const Look& to, host::ColourMode mode) {
  std::size_t start = out.size();
  auto separate = [&] {
    if (out.size() > start) out += ';';
  };
  out += "\x1b[";
  start = out.size();
  if (!from || from->foreground != to.foreground) AppendColour(out, to.foreground, 38, mode);
  if (!from || from->background != to.background) {
    separate();
    AppendColour(out, to.background, 48, mode);
  }
  if (from ? from->blink != to.blink : to.blink) {
    separate();
    out += to.blink ? "5" : "25";
  }
  out += 'm';
}

}  // namespace

void AppendAnsiFrame(std::string& out, FrameBytes frame, host::ColourMode mode, bool ice) {
  for (int row = 0; row < host::ScreenRows; ++row) {
    const std::uint8_t* cells = frame.data() + row * host::RowBytes;
    Look current{};
    for (int col = 0; col < host::ScreenColumns; ++col) {
      Look look = LookOf(cells[2 * col + 1], ice);
      if (col == 0)
        AppendChange(out, nullptr, look, mode);
      else if (look.foreground != current.foreground || look.background != current.background ||
               look.blink != current.blink)
        AppendChange(out, &current, look, mode);
      current = look;
      out += host::GlyphBytes(cells[2 * col], host::GlyphSet::Utf8);
    }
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
