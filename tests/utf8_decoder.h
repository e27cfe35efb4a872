#pragma once
// The tests' one UTF-8 decoder, written apart from the product's glyph encoder so that each
// checks the other.
#include <cstddef>
#include <string_view>

// Decodes the code point at `at` (shortest form, no surrogate, at most U+10FFFF) and steps past
// it; false, with `at` unchanged, when the bytes there are not one.
inline bool DecodeUtf8(std::string_view bytes, std::size_t& at, char32_t& point) {
  if (at >= bytes.size()) return false;
  auto lead = static_cast<unsigned char>(bytes[at]);
  std::size_t length = lead < 0x80           ? 1
                       : (lead >> 5) == 0x06 ? 2
                       : (lead >> 4) == 0x0E ? 3
                       : (lead >> 3) == 0x1E ? 4
                                             : 0;
  if (length == 0 || at + length > bytes.size()) return false;
  char32_t value = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    auto next = static_cast<unsigned char>(bytes[at + i]);
    if ((next >> 6) != 2) return false;
    value = (value << 6) | (next & 0x3F);
  }
  constexpr char32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < Smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
    return false;
  point = value;
  at += length;
  return true;
}
