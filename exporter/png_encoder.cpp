#include "exporter/png_encoder.h"

#include <png.h>

#include <vector>

#include "pure/colours.h"

namespace exporter {
namespace {

struct Sink {
  std::string bytes;
  std::string error;
};

void WriteToSink(png_structp png, png_bytep data, png_size_t length) {
  static_cast<Sink*>(png_get_io_ptr(png))->bytes.append(reinterpret_cast<char*>(data), length);
}

void NoFlush(png_structp) {}

void OnError(png_structp png, png_const_charp message) {
  static_cast<Sink*>(png_get_error_ptr(png))->error = message;
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// Everything between the setjmp and its longjmp is plain C data, so that the jump skips no
// destructor.
bool Encode(png_structp png, png_infop info, const png_bytep* rows, int width, int height) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_color palette[16];
  for (int vga = 0; vga < 16; ++vga) {
    host::Rgb rgb = host::VgaColour(vga);
    palette[vga] = {rgb.r, rgb.g, rgb.b};
  }
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 4,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette, 16);
  // Palette images compress best unfiltered; level 3 takes half the time of zlib's default 6
  // on screen pictures for files a few per cent larger.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, 3);
  png_write_info(png, info);
  png_set_packing(png);  // one byte a pixel in, two pixels a byte out
  png_write_image(png, const_cast<png_bytepp>(rows));
  png_write_end(png, info);
  return true;
}

}  // namespace

std::optional<std::string> EncodePng(std::span<const std::uint8_t> pixels, int width, int height,
                                     std::string& error) {
  Sink sink;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, OnError, OnWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    error = "libpng could not start";
    return std::nullopt;
  }
  png_set_write_fn(png, &sink, WriteToSink, NoFlush);
  std::vector<png_bytep> rows(height);
  for (int y = 0; y < height; ++y)
    rows[y] = const_cast<png_bytep>(pixels.data() + static_cast<std::size_t>(y) * width);
  bool done = Encode(png, info, rows.data(), width, height);
  png_destroy_write_struct(&png, &info);
  if (!done) {
    error = sink.error;
    return std::nullopt;
  }
  return std::move(sink.bytes);
}

}  // namespace exporter
