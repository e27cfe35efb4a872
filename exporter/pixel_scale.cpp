/*
 * Enlarges an image in one pass: each output line before the factor picks an input line, widens
 * its pixels, then is copied down. ScaledSize alone decides the dimensions, and ScalePixels relies
 * on it for its buffer.
 */
#include "exporter/pixel_scale.h"

#include <algorithm>
#include <cstring>

namespace exporter {

std::optional<PixelScale> CheckedScale(int factor, bool aspect) {
  if (factor < 1 || factor > MaxScaleFactor) return std::nullopt;
  return PixelScale{factor, aspect};
}

ImageSize ScaledSize(ImageSize size, PixelScale scale) {
  // Taken from the width, so the input's height has no say: 640 gives 480.
  int height = scale.aspect ? size.width * 3 / 4 : size.height;
  return {size.width * scale.factor, height * scale.factor};
}

std::vector<std::uint8_t> ScalePixels(std::span<const std::uint8_t> pixels, ImageSize size,
                                      PixelScale scale) {
  const ImageSize out = ScaledSize(size, scale);
  const int stretched = out.height / scale.factor;  // lines before the factor
  const auto outWidth = static_cast<std::size_t>(out.width);
  std::vector<std::uint8_t> result(outWidth * out.height);
  for (int line = 0; line < stretched; ++line) {
    // The input line under this line's centre, in whole numbers: (2 line + 1) h / (2 H).
    const long source = (2L * line + 1) * size.height / (2L * stretched);
    const std::uint8_t* in = pixels.data() + static_cast<std::size_t>(source) * size.width;
    std::uint8_t* first = result.data() + static_cast<std::size_t>(line) * scale.factor * outWidth;
    for (int x = 0; x < size.width; ++x)
      std::fill_n(first + static_cast<std::size_t>(x) * scale.factor, scale.factor, in[x]);
    for (int copy = 1; copy < scale.factor; ++copy)
      std::memcpy(first + copy * outWidth, first, outWidth);
  }
  return result;
}

}  // namespace exporter
