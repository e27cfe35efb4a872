#include "exporter/apng_writer.h"

#include <numeric>

namespace exporter {
namespace {

constexpr std::uint32_t PlaceholderCount = 1;
constexpr std::uint64_t UnitsPerSecond = 1000 * UnitsPerMs;

AnimationSettings InUnits(AnimationSettings settings) {
  settings.unitsPerTick = 1;
  return settings;
}

}  // namespace

ApngWriter::ApngWriter(const CellGlyphs& glyphs, AnimationSettings settings, PngSettings png)
    : frames_(glyphs, InUnits(settings)), compressor_(png) {}

// Frame count and plays (0: for ever).
std::string ApngWriter::AnimationControl() const {
  std::string data;
  AppendBigEndian32(data, images_ == 0 ? PlaceholderCount : images_);
  AppendBigEndian32(data, 0);
  return data;
}

bool ApngWriter::PutImage(const AnimationImage& image, std::string& out, std::string& error) {
  std::optional<std::string> data =
      compressor_.ImageData(image.pixels, image.width, image.height, error);
  if (!data) return false;
  // A blink phase or part of one is at most 1600 units, and a whole frame a multiple of 7
  // units of at most 65,535 ms: reduced, both fit the 16-bit numerator.
  const std::uint64_t common = std::gcd(image.ticks, UnitsPerSecond);
  std::string control;
  AppendBigEndian32(control, sequence_++);
  AppendBigEndian32(control, static_cast<std::uint32_t>(image.width));
  AppendBigEndian32(control, static_cast<std::uint32_t>(image.height));
  AppendBigEndian32(control, static_cast<std::uint32_t>(image.x));
  AppendBigEndian32(control, static_cast<std::uint32_t>(image.y));
  AppendBigEndian16(control, static_cast<std::uint16_t>(image.ticks / common));
  AppendBigEndian16(control, static_cast<std::uint16_t>(UnitsPerSecond / common));
  control += '\0';  // dispose: leave the image for the next to be drawn over
  control += '\0';  // blend: the image's pixels replace those under it
  AppendPngChunk(out, "fcTL", control);
  if (images_ == 0) {
    AppendPngChunk(out, "IDAT", *data);  // the first image is the PNG's own
  } else {
    std::string frameData;
    frameData.reserve(4 + data->size());
    AppendBigEndian32(frameData, sequence_++);
    frameData += *data;
    AppendPngChunk(out, "fdAT", frameData);
  }
  ++images_;
  return true;
}

bool ApngWriter::AddFrame(FrameBytes frame, std::string& out, std::string& error) {
  if (broken_) {
    error = "the APNG writer failed before";
    return false;
  }
  const std::size_t start = out.size();
  if (images_ == 0 && written_ == 0) {
    const ImageSize size = frames_.Size();
    out += PngStart(size.width, size.height);
    countAt_ = out.size() - start + 8;  // after the chunk's length and type
    AppendPngChunk(out, "acTL", AnimationControl());
  }
  for (const AnimationImage& image : frames_.AddFrame(frame)) {
    if (!PutImage(image, out, error)) {
      broken_ = true;
      return false;
    }
  }
  written_ += out.size() - start;
  return true;
}

std::optional<FilePatch> ApngWriter::Finish(std::string& out, std::string& error) {
  if (broken_ || images_ == 0) {
    error = broken_ ? "the APNG writer failed before" : "an animated PNG needs at least one frame";
    return std::nullopt;
  }
  AppendPngEnd(out);
  std::string chunk;
  AppendPngChunk(chunk, "acTL", AnimationControl());
  return FilePatch{countAt_, chunk.substr(8)};  // the data and the CRC
}

}  // namespace exporter
