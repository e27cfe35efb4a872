/*
 * Turns arbitrary bytes into a word that a POSIX-style shell reads back unchanged while control
 * bytes appear only as escapes. One strict UTF-8 decoder underlies both the test for whether
 * quoting is needed and the quoting loop, so the two agree on what is printable. The loop walks
 * the text once, switching between plain quoted and escaped segments that the shell joins into one
 * word.
 */
#include "pure/shown_names.h"

#include <algorithm>

namespace host {
namespace {

// The bytes of the UTF-8 character at the start of `text`; 0 where it is not one.
std::size_t Utf8Length(std::string_view text, char32_t& point) {
  if (text.empty()) return 0;
  const auto lead = static_cast<unsigned char>(text[0]);
  // A continuation byte (0x80 to 0xBF) or a lead from 0xF8 up yields 0, so it is refused here.
  const std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x06 ? 2
                             : (lead >> 4) == 0x0E ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 0;
  if (length == 0 || length > text.size()) return 0;
  // The mask keeps the lead's payload bits: for E2 82 AC it is 0x0F, giving 0x2, then 0x82, then
  // 0x20AC.
  char32_t value = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next >> 6) != 2) return 0;
    value = (value << 6) | (next & 0x3F);
  }
  // Indexed by length, to refuse overlong forms: C0 AF decodes to 0x2F, below the 0x80 that two
  // bytes must reach.
  constexpr char32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < Smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
    return 0;
  point = value;
  return length;
}

bool IsControl(char32_t point) {
  return point < 0x20 || (point >= 0x7F && point <= 0x9F);
}

// Characters a shell reads as themselves wherever they stand in a word.
bool IsPlainWordCharacter(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("%+,-./:=@^_").find(c) != std::string_view::npos;
}

bool NeedsQuotes(std::string_view text) {
  // Unquoted, an empty word would vanish from a command line.
  if (text.empty()) return true;
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      if (!IsPlainWordCharacter(text[at])) return true;
      ++at;
      continue;
    }
    const std::size_t length = PrintableCharacterLength(text.substr(at));
    if (length == 0) return true;
    at += length;
  }
  return false;
}

void AppendEscapedByte(std::string& out, unsigned char byte) {
  constexpr std::string_view Named = "\a\b\t\n\v\f\r";
  constexpr std::string_view Letters = "abtnvfr";
  const std::size_t named = byte != 0 ? Named.find(static_cast<char>(byte)) : std::string::npos;
  out += '\\';
  if (named != std::string_view::npos) {
    out += Letters[named];
    return;
  }
  // Three digits even for small values, so that a digit following in the text is not read as part
  // of the escape: 0x1B gives \033.
  out += static_cast<char>('0' + (byte >> 6));
  out += static_cast<char>('0' + ((byte >> 3) & 7));
  out += static_cast<char>('0' + (byte & 7));
}

}  // namespace

std::size_t PrintableCharacterLength(std::string_view text) {
  char32_t point = 0;
  const std::size_t length = Utf8Length(text, point);
  return length != 0 && !IsControl(point) ? length : 0;
}

std::string ShellQuoted(std::string_view text, Quoting quoting) {
  if (quoting == Quoting::WhenNeeded && !NeedsQuotes(text)) return std::string(text);
  enum class Part { None, Quoted, Escaped };
  Part part = Part::None;
  std::string out;
  auto enter = [&](Part wanted) {
    if (part == wanted) return;
    if (part != Part::None) out += '\'';
    out += wanted == Part::Escaped ? "$'" : "'";
    part = wanted;
  };
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = PrintableCharacterLength(text.substr(at));
    if (length == 0) {
      enter(Part::Escaped);
      // A control character of two bytes (C1) is escaped byte by byte, as bytes that are not
      // UTF-8 are.
      char32_t point = 0;
      // At least 1, so that a malformed byte is consumed and the loop advances. C2 9B decodes as
      // U+009B and gives \302\233.
      const std::size_t bytes = std::max<std::size_t>(Utf8Length(text.substr(at), point), 1);
      for (std::size_t i = 0; i < bytes; ++i)
        AppendEscapedByte(out, static_cast<unsigned char>(text[at + i]));
      at += bytes;
      continue;
    }
    enter(Part::Quoted);
    // The sequence closes the quotes, adds an escaped quote and reopens them, so the part stays
    // Quoted. A backslash needs no escape, being literal in single quotes.
    if (text[at] == '\'')
      out += "'\\''";
    else
      out.append(text.substr(at, length));
    at += length;
  }
  // Still None only when the text was empty.
  if (part == Part::None)
    out += "''";
  else
    out += '\'';
  return out;
}

}  // namespace host
