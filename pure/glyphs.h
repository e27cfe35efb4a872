#pragma once
// The glyph of every character code: CP437 in UTF-8, or a printable ASCII look-alike.
// No entry holds a control byte, so a cell can never drive the terminal.
#include <cstdint>
#include <string_view>

#include "pure/render_target.h"

namespace host {

// Bytes that draw character code `ch` (1 to 3 bytes, never empty, never a C0/C1 control).
std::string_view GlyphBytes(std::uint8_t ch, GlyphSet set);

// The Unicode code point CP437 gives character code `ch` (0x00 as U+0020, 0xFF as U+00A0).
char32_t GlyphCodePoint(std::uint8_t ch);

}  // namespace host
