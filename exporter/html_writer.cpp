#include "exporter/html_writer.h"

#include <cstdio>

#include "pure/colours.h"
#include "pure/glyphs.h"
#include "pure/shown_names.h"

namespace exporter {
namespace {

// Works byte by byte; the bytes of a multi-byte UTF-8 character are all above 7Fh and pass
// unchanged.
void AppendEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '&')
      out += "&amp;";
    else if (c == '"')
      out += "&quot;";
    else
      out += c;
  }
}

// A name as HTML text: escaped, and valid UTF-8 whatever its bytes. A control character or a
// byte that is not UTF-8 shows as U+FFFD, the replacement character.
void AppendShownName(std::string& out, std::string_view name) {
  for (std::size_t at = 0; at < name.size();) {
    const std::size_t length = host::PrintableCharacterLength(name.substr(at));
    if (length == 0) {
      out += "\uFFFD";
      ++at;
      continue;
    }
    AppendEscaped(out, name.substr(at, length));
    at += length;
  }
}

std::string CssColour(int vga) {
  host::Rgb rgb = host::VgaColour(vga);
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", rgb.r, rgb.g, rgb.b);
  return text;
}

// Each run of cells in one look is an inline block as tall as the line, so that the
// backgrounds of the rows meet and a full block's ink reaches the next row's.
void AppendStyle(std::string& out) {
  out +=
      "<style>\n"
      "body{margin:0;padding:16px;background:#303030;color:#aaaaaa}\n"
      "pre.frame{display:block;width:max-content;margin:0 0 16px;"
      "font-family:\"DejaVu Sans Mono\",\"Liberation Mono\",\"Noto Sans Mono\",Consolas,Menlo,"
      "monospace;font-size:16px;line-height:18px;font-kerning:none;font-variant-ligatures:none}\n"
      "pre.frame span{display:inline-block;vertical-align:top;height:18px}\n"
      // The VGA's blink: a phase of 16 of its 70 frames a second, 32/70 s the cycle.
      ".k{animation:blink 0.457143s step-end infinite}\n"
      "@keyframes blink{50%{color:transparent}}\n"
      "@media (prefers-reduced-motion:reduce){.k{animation:none}}\n";
  for (int vga = 0; vga < 16; ++vga) {
    std::string colour = CssColour(vga);
    out += ".f" + std::to_string(vga) + "{color:" + colour + "}";
    out += ".b" + std::to_string(vga) + "{background:" + colour + "}\n";
  }
  out += "</style>\n";
}

struct Look {
  int foreground;
  int background;
  bool blink;
  bool operator==(const Look&) const = default;
};

// A full block that does not blink is its foreground edge to edge: its background is that
// colour too, so that no seam between cells shows another. A blinking one keeps its own.
Look LookOf(std::uint8_t ch, std::uint8_t attribute, bool ice) {
  Look look = ice ? Look{attribute & 0x0F, attribute >> 4, false}
                  : Look{attribute & 0x0F, (attribute >> 4) & 7, (attribute & 0x80) != 0};
  if (ch == 0xDB && !look.blink) look.background = look.foreground;
  return look;
}

void AppendOpenSpan(std::string& out, const Look& look) {
  out += "<span class=\"f" + std::to_string(look.foreground) + " b" +
         std::to_string(look.background) + (look.blink ? " k\">" : "\">");
}

void AppendRow(std::string& out, const std::uint8_t* cells, bool ice) {
  Look current{};
  for (int col = 0; col < host::ScreenColumns; ++col) {
    Look look = LookOf(cells[2 * col], cells[2 * col + 1], ice);
    if (col == 0 || !(look == current)) {
      if (col > 0) out += "</span>";
      AppendOpenSpan(out, look);
      current = look;
    }
    AppendEscaped(out, host::GlyphBytes(cells[2 * col], host::GlyphSet::Utf8));
  }
  out += "</span>\n";
}

}  // namespace

void AppendHtmlStart(std::string& out, const std::string& title) {
  out +=
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width\">\n<title>";
  AppendShownName(out, title);
  out += "</title>\n";
  AppendStyle(out);
  out += "</head>\n<body>\n";
}

void AppendHtmlFrame(std::string& out, FrameBytes frame, int number, bool ice) {
  std::string name = std::to_string(number);
  // The id carries the frame's number in the picture, so exporting frame 5 alone gives "frame-5".
  out +=
      "<section id=\"frame-" + name + "\" aria-label=\"Frame " + name + "\"><pre class=\"frame\">";
  for (int row = 0; row < host::ScreenRows; ++row)
    AppendRow(out, frame.data() + row * host::RowBytes, ice);
  out += "</pre></section>\n";
}

void AppendHtmlEnd(std::string& out) {
  out += "</body>\n</html>\n";
}

}  // namespace exporter
