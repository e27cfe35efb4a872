#pragma once
// The tests' one table of the 16 VGA colours, written apart from the product's colour tables so
// that each checks the other: by VGA colour number (blue, green, red from bit 0; bit 3 bright).
#include <array>
#include <cstdint>

struct VgaColourRow {
  std::uint32_t rgb;      // 0xRRGGBB; colour 6 is brown, not dark yellow
  std::uint32_t palette;  // the xterm 256-colour index that shows it
  std::uint32_t ansi;     // the ANSI colour number 0-7 (red, green, blue from bit 0)
};

inline constexpr std::array<VgaColourRow, 16> VgaColours = {{
    {0x000000, 16, 0},
    {0x0000AA, 19, 4},
    {0x00AA00, 34, 2},
    {0x00AAAA, 37, 6},
    {0xAA0000, 124, 1},
    {0xAA00AA, 127, 5},
    {0xAA5500, 130, 3},
    {0xAAAAAA, 248, 7},
    {0x555555, 240, 0},
    {0x5555FF, 63, 4},
    {0x55FF55, 83, 2},
    {0x55FFFF, 87, 6},
    {0xFF5555, 203, 1},
    {0xFF55FF, 207, 5},
    {0xFFFF55, 227, 3},
    {0xFFFFFF, 231, 7},
}};
