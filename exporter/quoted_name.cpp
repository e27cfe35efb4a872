/*
 * Decides first whether a name can be shown unchanged; otherwise it builds the quoted form in a
 * second pass, as runs that a shell joins into one word. Both passes use the same UTF-8 check, so
 * an accented letter alone does not cause quoting, while a malformed byte does.
 */
#include "exporter/quoted_name.h"

#include <cstdint>
#include <string_view>

namespace exporter {
namespace {

bool PlainByte(unsigned char byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
         (byte >= '0' && byte <= '9') ||
         std::string_view("%+,-./:=@^_").find(byte) != std::string_view::npos;
}

// The length of the valid, printable UTF-8 character of two or more bytes at `at`; 0 for none.
std::size_t MultibyteLength(const std::string& text, std::size_t at) {
  unsigned char lead = text[at];
  std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  // Leads from F5 up got length 3 above and need their own refusal; the size test keeps the loop
  // inside the text.
  if (lead >= 0xF5 || length == 0 || at + length > text.size()) return 0;
  char32_t point = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    unsigned char next = text[at + i];
    if ((next & 0xC0) != 0x80) return 0;
    point = point << 6 | (next & 0x3F);
  }
  // Refuses overlong forms: E0 80 AF decodes to 0x2F, below the 0x800 that three bytes must reach.
  // C2 9B is well formed but gives the control 0x9B, so it is escaped as well.
  bool shortest = point >= (length == 2 ? 0x80u : length == 3 ? 0x800u : 0x10000u);
  bool control = point >= 0x80 && point < 0xA0;
  if (!shortest || control || (point >= 0xD800 && point < 0xE000) || point > 0x10FFFF) return 0;
  return length;
}

std::string Escape(unsigned char byte) {
  switch (byte) {
    case '\a':
      return "\\a";
    case '\b':
      return "\\b";
    case '\t':
      return "\\t";
    case '\n':
      return "\\n";
    case '\v':
      return "\\v";
    case '\f':
      return "\\f";
    case '\r':
      return "\\r";
    default:
      break;
  }
  // Always three octal digits, so a digit after the escape cannot be read as part of it: 0x1B
  // gives \033.
  return {'\\', static_cast<char>('0' + (byte >> 6)), static_cast<char>('0' + (byte >> 3 & 7)),
          static_cast<char>('0' + (byte & 7))};
}

}  // namespace

std::string QuotedName(const std::string& name) {
  bool plain = !name.empty();
  for (std::size_t at = 0; at < name.size() && plain; ++at) {
    std::size_t length = MultibyteLength(name, at);
    plain = length > 0 || PlainByte(static_cast<unsigned char>(name[at]));
    if (length > 0) at += length - 1;
  }
  if (plain) return name;
  // Quoted runs of printable characters, $'...' runs of escaped bytes between them.
  std::string quoted, run;
  bool escaping = false;
  auto close = [&] {
    if (!run.empty()) quoted += escaping ? "$'" + run + "'" : "'" + run + "'";
    run.clear();
  };
  for (std::size_t at = 0; at < name.size(); ++at) {
    unsigned char byte = static_cast<unsigned char>(name[at]);
    std::size_t length = MultibyteLength(name, at);
    bool printable = length > 0 || (byte >= 0x20 && byte < 0x7F);
    // The two flags are opposites, so equality means the kind of run changes. A line feed between
    // a and b gives 'a'$'\n''b'.
    if (printable == escaping) {
      close();
      escaping = !printable;
    }
    if (length > 0) {
      run += name.substr(at, length);
      at += length - 1;
    } else if (!printable) {
      run += Escape(byte);
    } else if (byte == '\'') {
      // Single quotes cannot hold an apostrophe, so the run closes and a backslashed one stands
      // outside: it's becomes 'it'\''s'.
      close();
      quoted += "\\'";
    } else {
      run += static_cast<char>(byte);
    }
  }
  close();
  return quoted.empty() ? "''" : quoted;
}

}  // namespace exporter
