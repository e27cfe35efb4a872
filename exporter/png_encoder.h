#pragma once
// Images of the 16 VGA colours as PNG bytes, through libpng: pixels in, bytes out.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace exporter {

// A width x height image of VGA colour numbers (0-15, one byte a pixel, row by row) as a
// 4-bit palette PNG in the exact VGA colours. Empty with `error` set when libpng fails.
std::optional<std::string> EncodePng(std::span<const std::uint8_t> pixels, int width, int height,
                                     std::string& error);

}  // namespace exporter
