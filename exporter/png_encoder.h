#pragma once
// Images of the 16 VGA colours as PNG bytes: pixels in, bytes out. The chunks are written here;
// the image data is filtered here and deflated by libdeflate or zlib, one whole image at a time.
// The animated form (exporter/apng_writer.h) uses the same parts.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace exporter {

enum class Deflater { Libdeflate, Zlib };
// The row filters (one for every row, or chosen per row by the least sum of magnitudes).
enum class PngFilter { None, Sub, Up, Average, Paeth, Adaptive };

// The default, measured on screen pictures (docs/performance.md): libdeflate's level 6 without
// a filter, as small as zlib's level 6 in two thirds of its time; a palette image of text cells
// compresses best unfiltered at every level and in both libraries.
struct PngSettings {
  Deflater deflater = Deflater::Libdeflate;
  int level = 6;  // libdeflate 1-12, zlib 1-9
  PngFilter filter = PngFilter::None;
};

// Filters and deflates images of one kind of settings; keeps its compressor between images.
class PngCompressor {
 public:
  explicit PngCompressor(PngSettings settings = {});
  ~PngCompressor();
  PngCompressor(const PngCompressor&) = delete;
  PngCompressor& operator=(const PngCompressor&) = delete;

  // The zlib stream of a width x height image of colour numbers (0-15, a byte a pixel, row by
  // row) packed two pixels a byte and filtered; empty with `error` set on failure.
  std::optional<std::string> ImageData(std::span<const std::uint8_t> pixels, int width, int height,
                                       std::string& error);

 private:
  struct Deflate;
  PngSettings settings_;
  std::unique_ptr<Deflate> deflate_;
  std::string filtered_;  // the last image's filtered rows, kept for its room
};

// Appends a chunk: length, type, data and the CRC of type and data.
void AppendPngChunk(std::string& out, std::string_view type, std::string_view data);
// Appends a big-endian 32-bit or 16-bit number.
void AppendBigEndian32(std::string& out, std::uint32_t value);
void AppendBigEndian16(std::string& out, std::uint16_t value);

// The signature, the header (4-bit palette, width x height) and the 16 VGA colours.
std::string PngStart(int width, int height);
// The closing chunk.
void AppendPngEnd(std::string& out);

// A width x height image of VGA colour numbers (0-15, one byte a pixel, row by row) as a
// 4-bit palette PNG in the exact VGA colours. Empty with `error` set on failure.
std::optional<std::string> EncodePng(std::span<const std::uint8_t> pixels, int width, int height,
                                     std::string& error, PngCompressor& compressor);
std::optional<std::string> EncodePng(std::span<const std::uint8_t> pixels, int width, int height,
                                     std::string& error);

}  // namespace exporter
