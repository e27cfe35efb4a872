#pragma once
// A picture's pixels made larger for today's screens: every pixel an N x N block (nearest
// neighbour, N from 1 to 8), and, with `aspect`, the 4:3 shape a CRT gave the 400 lines
// (640 x 400 to 640 x 480, 720 x 400 to 720 x 540). Pixels in, pixels out.
//
// The aspect stretch repeats lines, never blends them: output line y shows the input line under
// its centre, (y + 1/2) * in / out. From 400 lines to 480 that draws the middle line of every
// five twice; to 540, 7 lines of every 20 twice. The colours stay the 16 of the palette.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace exporter {

struct PixelScale {
  int factor = 1;       // 1 to 8
  bool aspect = false;  // height made three quarters of the width, before the factor
};

inline constexpr int MaxScaleFactor = 8;

// `scale` when its factor is in range.
std::optional<PixelScale> CheckedScale(int factor, bool aspect);

struct ImageSize {
  int width;
  int height;
  bool operator==(const ImageSize&) const = default;
};

// The size a width x height image takes under `scale`.
ImageSize ScaledSize(ImageSize size, PixelScale scale);

// `pixels` (one byte a pixel, row by row) under `scale`; the same bytes at factor 1 without
// aspect.
std::vector<std::uint8_t> ScalePixels(std::span<const std::uint8_t> pixels, ImageSize size,
                                      PixelScale scale);

}  // namespace exporter
