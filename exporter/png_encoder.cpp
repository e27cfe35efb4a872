/*
 * Builds 16-colour PNG files in memory from one byte a pixel. PngCompressor packs the pixels two
 * to a byte, filters each row and deflates the result with libdeflate or zlib; EncodePng puts that
 * into an IDAT chunk between PngStart and AppendPngEnd. The compressor keeps its library state and
 * its buffer of filtered rows between images, so one object can serve a series of them.
 */
#include "exporter/png_encoder.h"

#include <libdeflate.h>
#include <zlib.h>

#include <array>
#include <cstdlib>
#include <new>
#include <vector>

#include "pure/colours.h"

namespace exporter {
namespace {

constexpr std::string_view Signature = "\x89PNG\r\n\x1a\n";

int Predict(PngFilter filter, int left, int up, int upLeft) {
  switch (filter) {
    case PngFilter::Sub:
      return left;
    case PngFilter::Up:
      return up;
    case PngFilter::Average:
      return (left + up) / 2;
    case PngFilter::Paeth: {
      const int p = left + up - upLeft;
      const int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upLeft);
      // On a tie the order is left, up, upper left, as the PNG standard has it; a decoder repeats
      // the same choice, so another order would spoil the picture.
      if (pa <= pb && pa <= pc) return left;
      return pb <= pc ? up : upLeft;
    }
    default:
      return 0;
  }
}

// Writes `row` filtered with `filter` over `previous` (zeros above the first row) to `out`,
// its filter byte first; the sum of the filtered bytes' magnitudes.
long FilterRow(PngFilter filter, const std::uint8_t* row, const std::uint8_t* previous,
               std::size_t bytes, std::uint8_t* out) {
  out[0] = static_cast<std::uint8_t>(filter);
  long sum = 0;
  for (std::size_t x = 0; x < bytes; ++x) {
    // "Left" is one whole byte back, that is two pixels, because PNG filters work on bytes even
    // when pixels are smaller.
    const int left = x > 0 ? row[x - 1] : 0, up = previous[x];
    const int upLeft = x > 0 ? previous[x - 1] : 0;
    // The difference wraps modulo 256, and the decoder's addition wraps back.
    auto value = static_cast<std::uint8_t>(row[x] - Predict(filter, left, up, upLeft));
    out[1 + x] = value;
    // The byte is read as a signed difference: 255 stands for -1 and adds 1.
    sum += value < 128 ? value : 256 - value;
  }
  return sum;
}

// Two pixels a byte, the left one in the high half.
void PackRow(const std::uint8_t* pixels, int width, std::uint8_t* out) {
  for (int x = 0; x + 1 < width; x += 2)
    out[x / 2] = static_cast<std::uint8_t>(pixels[x] << 4 | (pixels[x + 1] & 0x0F));
  // The last pixel of an odd width has no partner, so the low half of its byte is zero.
  if (width % 2) out[width / 2] = static_cast<std::uint8_t>(pixels[width - 1] << 4);
}

}  // namespace

// The compressor of one library, made once.
struct PngCompressor::Deflate {
  libdeflate_compressor* fast = nullptr;
  z_stream zlib{};
  bool zlibReady = false;
  // Frees only what was started: each library's state is made at its first use, so either may be
  // absent.
  ~Deflate() {
    if (fast) libdeflate_free_compressor(fast);
    if (zlibReady) deflateEnd(&zlib);
  }
};

PngCompressor::PngCompressor(PngSettings settings)
    : settings_(settings), deflate_(std::make_unique<Deflate>()) {}

// Defined here, where Deflate is complete, as unique_ptr needs that to delete it.
PngCompressor::~PngCompressor() = default;

std::optional<std::string> PngCompressor::ImageData(std::span<const std::uint8_t> pixels, int width,
                                                    int height, std::string& error) {
  // Rounded up: a width of 5 takes 3 bytes. The stride adds the filter byte that starts every row.
  const auto rowBytes = static_cast<std::size_t>(width + 1) / 2;
  const std::size_t stride = rowBytes + 1;
  filtered_.resize(stride * height);
  std::vector<std::uint8_t> packed(rowBytes), previous(rowBytes, 0), trial(stride);
  constexpr std::array<PngFilter, 5> Filters = {PngFilter::None, PngFilter::Sub, PngFilter::Up,
                                                PngFilter::Average, PngFilter::Paeth};
  for (int y = 0; y < height; ++y) {
    PackRow(pixels.data() + static_cast<std::size_t>(y) * width, width, packed.data());
    auto* out = reinterpret_cast<std::uint8_t*>(filtered_.data()) + y * stride;
    if (settings_.filter == PngFilter::None) {
      out[0] = 0;
      std::copy(packed.begin(), packed.end(), out + 1);
    } else if (settings_.filter != PngFilter::Adaptive) {
      FilterRow(settings_.filter, packed.data(), previous.data(), rowBytes, out);
    } else {
      // Tries all five filters and keeps the smallest sum, the usual guess at what deflates best.
      // -1 marks that none was tried yet, and a tie keeps the earlier filter.
      long best = -1;
      for (PngFilter filter : Filters) {
        long sum = FilterRow(filter, packed.data(), previous.data(), rowBytes, trial.data());
        if (best < 0 || sum < best) {
          best = sum;
          std::copy(trial.begin(), trial.end(), out);
        }
      }
    }
    // Filters look at the unfiltered row above, so the packed row is kept, not the filtered one.
    // The buffer swapped back is fully overwritten by the next PackRow.
    previous.swap(packed);
  }
  std::string result;
  if (settings_.deflater == Deflater::Libdeflate) {
    if (!deflate_->fast) deflate_->fast = libdeflate_alloc_compressor(settings_.level);
    // With a level checked beforehand, only a want of memory keeps the compressor from
    // starting: the run ends as every other want of memory ends it.
    if (!deflate_->fast) throw std::bad_alloc();
    // The bound is the worst case, so the output fits in one call; the string is cut to the real
    // size afterwards.
    result.resize(libdeflate_zlib_compress_bound(deflate_->fast, filtered_.size()));
    std::size_t size = libdeflate_zlib_compress(deflate_->fast, filtered_.data(), filtered_.size(),
                                                result.data(), result.size());
    if (size == 0) {
      error = "libdeflate failed";
      return std::nullopt;
    }
    result.resize(size);
    return result;
  }
  z_stream& zlib = deflate_->zlib;
  // The stream is set up once and only reset for later images, which spares its allocations.
  if (!deflate_->zlibReady) {
    int started = deflateInit(&zlib, settings_.level);
    if (started == Z_MEM_ERROR) throw std::bad_alloc();
    if (started != Z_OK) {
      error = "zlib could not start";
      return std::nullopt;
    }
    deflate_->zlibReady = true;
  } else {
    deflateReset(&zlib);
  }
  // Room for the worst case lets a single call with Z_FINISH do all the work, so any answer but
  // Z_STREAM_END is a failure.
  result.resize(deflateBound(&zlib, filtered_.size()));
  zlib.next_in = reinterpret_cast<Bytef*>(filtered_.data());
  zlib.avail_in = static_cast<uInt>(filtered_.size());
  zlib.next_out = reinterpret_cast<Bytef*>(result.data());
  zlib.avail_out = static_cast<uInt>(result.size());
  if (deflate(&zlib, Z_FINISH) != Z_STREAM_END) {
    error = "zlib failed";
    return std::nullopt;
  }
  result.resize(zlib.total_out);
  return result;
}

void AppendBigEndian32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(value >> shift & 0xFF);
}

void AppendBigEndian16(std::string& out, std::uint16_t value) {
  out += static_cast<char>(value >> 8);
  out += static_cast<char>(value & 0xFF);
}

void AppendPngChunk(std::string& out, std::string_view type, std::string_view data) {
  // The length counts the data alone, while the checksum further down covers type and data; that
  // is why `start` is taken after the length.
  AppendBigEndian32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out += type;
  out += data;
  uLong crc = crc32_z(0, reinterpret_cast<const Bytef*>(out.data() + start), out.size() - start);
  AppendBigEndian32(out, static_cast<std::uint32_t>(crc));
}

std::string PngStart(int width, int height) {
  std::string out(Signature);
  std::string header;
  AppendBigEndian32(header, static_cast<std::uint32_t>(width));
  AppendBigEndian32(header, static_cast<std::uint32_t>(height));
  // The explicit length is needed because the text holds zero bytes, where a plain literal would
  // end.
  header += std::string_view("\x04\x03\x00\x00\x00", 5);  // 4 bits, palette, deflate, none
  AppendPngChunk(out, "IHDR", header);
  std::string palette;
  // Entries go in the order of the VGA colour numbers, so a pixel's value is its palette index as
  // it stands.
  for (int vga = 0; vga < 16; ++vga) {
    host::Rgb rgb = host::VgaColour(vga);
    palette += static_cast<char>(rgb.r);
    palette += static_cast<char>(rgb.g);
    palette += static_cast<char>(rgb.b);
  }
  AppendPngChunk(out, "PLTE", palette);
  return out;
}

void AppendPngEnd(std::string& out) {
  AppendPngChunk(out, "IEND", {});
}

// On failure `error` comes from ImageData and nothing is built. Passing the same compressor for
// several images reuses its state.
std::optional<std::string> EncodePng(std::span<const std::uint8_t> pixels, int width, int height,
                                     std::string& error, PngCompressor& compressor) {
  std::optional<std::string> data = compressor.ImageData(pixels, width, height, error);
  if (!data) return std::nullopt;
  std::string out = PngStart(width, height);
  AppendPngChunk(out, "IDAT", *data);
  AppendPngEnd(out);
  return out;
}

std::optional<std::string> EncodePng(std::span<const std::uint8_t> pixels, int width, int height,
                                     std::string& error) {
  // Lives for this one image, made with the default settings.
  PngCompressor compressor;
  return EncodePng(pixels, width, height, error, compressor);
}

}  // namespace exporter
