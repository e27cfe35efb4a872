#include "exporter/art_ansi_writer.h"

#include <algorithm>
#include <array>

#include "pure/colours.h"
#include "pure/glyphs.h"

namespace exporter {
namespace {

constexpr std::uint8_t Blank = 0x20;
constexpr char Sub = 0x1A;
constexpr std::uint16_t MaxRows = 0xFFFF;

// The next code point of `text` from `at`, advancing it; a broken sequence gives 0 and one byte.
char32_t NextCodePoint(const std::string& text, std::size_t& at) {
  auto byte = static_cast<std::uint8_t>(text[at++]);
  if (byte < 0x80) return byte;
  int more = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : -1;
  if (more < 0 || byte > 0xF4) return 0;
  char32_t point = byte & (0x3F >> more);
  for (int k = 0; k < more; ++k) {
    if (at >= text.size() || (static_cast<std::uint8_t>(text[at]) & 0xC0) != 0x80) return 0;
    point = point << 6 | (static_cast<std::uint8_t>(text[at++]) & 0x3F);
  }
  return point;
}

// The printable CP437 byte of `point`: ASCII and 80h-FFh; "?" for anything else.
char Cp437Byte(char32_t point) {
  if (point >= 0x20 && point < 0x7F) return static_cast<char>(point);
  for (int code = 0x80; code < 0x100; ++code)
    if (host::GlyphCodePoint(static_cast<std::uint8_t>(code)) == point)
      return static_cast<char>(code);
  return '?';
}

void PutLittleEndian(std::string& out, std::uint64_t value, int bytes) {
  for (int k = 0; k < bytes; ++k) out += static_cast<char>(value >> (8 * k) & 0xFF);
}

// Whether a renderer's empty canvas shows the same as this cell: a blank on black.
bool ShowsAsEmpty(std::uint8_t code, std::uint8_t attribute, bool ice) {
  return code == Blank && (attribute & (ice ? 0xF0 : 0x70)) == 0;
}

}  // namespace

std::uint8_t ArtAnsiLookAlike(std::uint8_t code) {
  switch (code) {
    case 0x09:
      return 0x6F;  // white circle: a small "o"
    case 0x0A:
      return 0x08;  // inverse white circle: the inverse bullet
    case 0x0D:
      return 0x0E;  // eighth note: the beamed notes
    case 0x1A:
      return 0x10;  // right arrow: the right-pointing triangle
    case 0x1B:
      return 0x11;  // left arrow: the left-pointing triangle
    default:
      return code;
  }
}

std::string SauceText(const std::string& text, std::size_t width) {
  std::string out;
  for (std::size_t at = 0; at < text.size() && out.size() < width;)
    out += Cp437Byte(NextCodePoint(text, at));
  out.resize(width, ' ');
  return out;
}

std::size_t SauceLength(const std::string& text) {
  std::size_t characters = 0;
  for (std::size_t at = 0; at < text.size(); ++characters) NextCodePoint(text, at);
  return characters;
}

// The SGR parameters that take the renderer from `from` to `to`.
std::string ArtAnsiWriter::Change(const Sgr& from, const Sgr& to) {
  std::string codes;
  auto add = [&codes](int code) {
    if (!codes.empty()) codes += ';';
    codes += std::to_string(code);
  };
  if (to.bold && !from.bold) add(1);
  if (to.blink && !from.blink) add(5);
  if (to.foreground != from.foreground) add(30 + to.foreground);
  if (to.background != from.background) add(40 + to.background);
  return codes;
}

void ArtAnsiWriter::AppendAttribute(std::uint8_t attribute, std::string& out) {
  const Sgr to{(attribute & 0x08) != 0, (attribute & 0x80) != 0,
               host::AnsiColourNumber(attribute & 7), host::AnsiColourNumber((attribute >> 4) & 7)};
  if (to == state_) return;
  // Bold and blink go off only by a reset; a reset is also the shorter way to some colours.
  std::string codes = "0";
  if (std::string rest = Change(Sgr{}, to); !rest.empty()) codes += ";" + rest;
  if ((to.bold || !state_.bold) && (to.blink || !state_.blink)) {
    std::string direct = Change(state_, to);
    if (direct.size() <= codes.size()) codes = direct;
  }
  state_ = to;
  out += "\x1b[" + codes + 'm';
}

void ArtAnsiWriter::AppendRow(const std::uint8_t* cells, bool keepOne, std::string& out) {
  int end = host::ScreenColumns;
  while (end > (keepOne ? 1 : 0) &&
         ShowsAsEmpty(cells[2 * end - 2], cells[2 * end - 1], fields_.ice))
    --end;
  for (int col = 0; col < end; ++col) {
    AppendAttribute(cells[2 * col + 1], out);
    out += static_cast<char>(ArtAnsiLookAlike(cells[2 * col]));
  }
  if (end < host::ScreenColumns) out += "\r\n";
}

void ArtAnsiWriter::AddFrame(FrameBytes frame, std::string& out) {
  const std::size_t start = out.size();
  for (int row = 0; row < host::ScreenRows; ++row)
    AppendRow(frame.data() + row * host::RowBytes, row == host::ScreenRows - 1, out);
  rows_ += host::ScreenRows;
  bytes_ += out.size() - start;
}

void ArtAnsiWriter::Finish(std::string& out) {
  out += "\x1b[0m";
  bytes_ += 4;
  out += Sub;
  out += "SAUCE00";
  out += SauceText(fields_.title, 35);
  out += SauceText(fields_.author, 20);
  out += SauceText(fields_.group, 20);
  const bool dated =
      fields_.date.size() == 8 && std::all_of(fields_.date.begin(), fields_.date.end(),
                                              [](char c) { return c >= '0' && c <= '9'; });
  out += dated ? fields_.date : std::string(8, ' ');
  PutLittleEndian(out, std::min<std::uint64_t>(bytes_, 0xFFFFFFFF), 4);
  out += '\x01';  // data type: character
  out += '\x01';  // file type: ANSi
  PutLittleEndian(out, host::ScreenColumns, 2);
  PutLittleEndian(out, std::min<std::uint64_t>(rows_, MaxRows), 2);
  PutLittleEndian(out, 0, 4);  // the two unused numbers
  out += '\0';                 // no comment block
  // Flags: bit 0 iCE; bits 1-2 letter spacing, 01 eight pixels, 10 nine; bits 3-4 aspect,
  // 01 the CRT's: its pixels were taller than wide.
  out += static_cast<char>((fields_.ice ? 1 : 0) | (fields_.nine ? 4 : 2) | 8);
  std::string font = "IBM VGA";
  font.resize(22, '\0');
  out += font;
}

}  // namespace exporter
