// The exporter's picture writers as pure models: the art tools' ANSI with its SAUCE record, the
// pixel scale, the animation's images and times, and the PNG encoder read back by libpng.
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <numeric>

#include "exporter/animation_frames.h"
#include "exporter/apng_writer.h"
#include "exporter/art_ansi_writer.h"
#include "exporter/gif_writer.h"
#include "exporter/pixel_scale.h"
#include "exporter/png_encoder.h"
#include "pure/colours.h"

namespace exporter {
namespace {

using Frame = std::array<std::uint8_t, host::ScreenBytes>;

Frame Filled(std::uint8_t code, std::uint8_t attribute) {
  Frame frame;
  for (std::size_t cell = 0; cell < frame.size(); cell += 2) {
    frame[cell] = code;
    frame[cell + 1] = attribute;
  }
  return frame;
}

// ---- The art tools' ANSI -------------------------------------------------------------------

std::string ArtAnsi(const std::vector<Frame>& frames, SauceFields fields = {}) {
  ArtAnsiWriter writer(std::move(fields));
  std::string out;
  for (const Frame& frame : frames) writer.AddFrame(frame, out);
  writer.Finish(out);
  return out;
}

// The part before SUB, and the 128-byte record after it.
std::pair<std::string, std::string> SplitSauce(const std::string& file) {
  EXPECT_GE(file.size(), 129u);
  EXPECT_EQ(file[file.size() - 129], '\x1A');
  return {file.substr(0, file.size() - 129), file.substr(file.size() - 128)};
}

unsigned LittleEndian(const std::string& bytes, std::size_t at, int count) {
  unsigned value = 0;
  for (int k = count - 1; k >= 0; --k)
    value = value << 8 | static_cast<std::uint8_t>(bytes[at + k]);
  return value;
}

TEST(ArtAnsiWriter, ColoursUseOnlyTheSixteenColourCodes) {
  // One row's cells in these attributes, after the renderer's start (grey on black): the SGR
  // the row begins with.
  struct Case {
    std::uint8_t attribute;
    std::string sgr;
  };
  const std::vector<Case> cases = {
      {0x07, ""},             // the renderer's own start: nothing to say
      {0x0F, "\x1b[1m"},      // bright white: bold over grey
      {0x01, "\x1b[34m"},     // VGA blue is ANSI colour 4
      {0x14, "\x1b[31;44m"},  // red on blue
      {0x9E, "\x1b[1;5;33;44m"},
      {0x70, "\x1b[30;47m"},
  };
  for (const Case& c : cases) {
    Frame frame = Filled('A', c.attribute);
    std::string body = SplitSauce(ArtAnsi({frame})).first;
    EXPECT_EQ(body.substr(0, c.sgr.size() + 1), c.sgr + "A") << int(c.attribute);
    EXPECT_EQ(body.find("\x1b[", c.sgr.size()), body.size() - 4) << "one SGR, then the reset";
    EXPECT_EQ(body.substr(body.size() - 4), "\x1b[0m");
  }
  // Bold and blink go off only by a reset, which restores the colours first.
  Frame frame = Filled('A', 0x07);
  frame[1] = 0x9C;  // blinking bright red on blue
  frame[3] = 0x14;  // red on blue, steady
  frame[5] = 0x14;
  std::string body = SplitSauce(ArtAnsi({frame})).first;
  EXPECT_EQ(body.substr(0, 30), "\x1b[1;5;31;44mA\x1b[0;31;44mAA\x1b[0mA");
}

// Every SGR parameter in `body`.
std::vector<int> SgrCodes(const std::string& body) {
  std::vector<int> codes;
  for (std::size_t at = 0; (at = body.find("\x1b[", at)) != std::string::npos;) {
    at += 2;
    for (;;) {
      std::size_t end = body.find_first_of(";m", at);
      codes.push_back(std::stoi(body.substr(at, end - at)));
      at = end + 1;
      if (body[end] == 'm') break;
    }
  }
  return codes;
}

TEST(ArtAnsiWriter, AllAttributesInTheFieldsCodesOnly) {
  Frame frame;
  for (std::size_t cell = 0; cell < frame.size(); cell += 2) {
    frame[cell] = 'A';
    frame[cell + 1] = static_cast<std::uint8_t>(cell / 2 * 37);  // every attribute, mixed
  }
  for (int code : SgrCodes(SplitSauce(ArtAnsi({frame})).first))
    EXPECT_TRUE(code == 0 || code == 1 || code == 5 || (code >= 30 && code <= 37) ||
                (code >= 40 && code <= 47))
        << code << ": the field's renderers draw the bright codes wrong";
}

TEST(ArtAnsiWriter, RowsAsAnEightyColumnRendererReadsThem) {
  Frame frame = Filled(' ', 0x07);
  frame[0] = 'x';  // row 0: one cell, then blanks on black
  for (int col = 0; col < 80; ++col) frame[host::RowBytes + 2 * col] = 'y';  // row 1: full
  frame[2 * host::RowBytes + 1] = 0x10;  // row 2: a blank on blue is no blank
  // rows 3-24 blank: cut to nothing, but the last keeps one cell
  std::string body = SplitSauce(ArtAnsi({frame})).first;
  std::string want = "x\r\n" + std::string(80, 'y') + "\x1b[30;44m \r\n";
  for (int row = 3; row < 24; ++row) want += "\r\n";
  want += "\x1b[0m \r\n\x1b[0m";
  EXPECT_EQ(body, want);
}

TEST(ArtAnsiWriter, ControlBytesBecomeLookAlikes) {
  const std::array<std::pair<std::uint8_t, std::uint8_t>, 5> table = {
      {{0x09, 0x6F}, {0x0A, 0x08}, {0x0D, 0x0E}, {0x1A, 0x10}, {0x1B, 0x11}}};
  for (auto [code, lookAlike] : table) EXPECT_EQ(ArtAnsiLookAlike(code), lookAlike);
  Frame frame;
  for (std::size_t cell = 0; cell < frame.size(); cell += 2) {
    frame[cell] = static_cast<std::uint8_t>(cell / 2);
    frame[cell + 1] = 0x07;
  }
  std::string body = SplitSauce(ArtAnsi({frame})).first;
  for (char control : {'\t', '\x1A'}) EXPECT_EQ(body.find(control), std::string::npos);
  // Every CR LF is a row's end, every ESC an SGR's start.
  for (std::size_t at = 0; at < body.size(); ++at) {
    if (body[at] == '\r') {
      EXPECT_EQ(body[at + 1], '\n');
    }
    if (body[at] == '\n') {
      EXPECT_EQ(body[at - 1], '\r');
    }
    if (body[at] == '\x1b') {
      EXPECT_EQ(body[at + 1], '[');
    }
  }
  // All 256 codes but the five are there as themselves, 0x00 included.
  for (int code = 0; code < 256; ++code) {
    if (ArtAnsiLookAlike(static_cast<std::uint8_t>(code)) != code) continue;
    EXPECT_NE(body.find(static_cast<char>(code)), std::string::npos) << code;
  }
}

TEST(ArtAnsiWriter, SauceRecordDescribesTheFile) {
  SauceFields fields;
  fields.title = "Caf\xC3\xA9 \xE2\x82\xAC " + std::string(40, 't');  // é is CP437; € is not
  fields.author = "a\x01" + std::string(30, 'b');
  fields.group = "grp";
  fields.date = "20240229";
  fields.ice = true;
  fields.nine = true;
  std::string file = ArtAnsi({Filled('A', 0x1F), Filled('B', 0x1F)}, fields);
  auto [body, sauce] = SplitSauce(file);
  EXPECT_EQ(sauce.substr(0, 7), "SAUCE00");
  EXPECT_EQ(sauce.substr(7, 35), "Caf\x82 ? " + std::string(28, 't'));
  EXPECT_EQ(sauce.substr(42, 20), "a?" + std::string(18, 'b'));
  EXPECT_EQ(sauce.substr(62, 20), "grp" + std::string(17, ' '));
  EXPECT_EQ(sauce.substr(82, 8), "20240229");
  EXPECT_EQ(LittleEndian(sauce, 90, 4), body.size());
  EXPECT_EQ(sauce[94], 1);                     // character data
  EXPECT_EQ(sauce[95], 1);                     // ANSi
  EXPECT_EQ(LittleEndian(sauce, 96, 2), 80u);  // columns
  EXPECT_EQ(LittleEndian(sauce, 98, 2), 50u);  // rows
  EXPECT_EQ(sauce[104], 0);                    // no comments
  EXPECT_EQ(sauce[105], 0x01 | 0x04 | 0x08);   // iCE, 9 pixels, the CRT's aspect
  EXPECT_EQ(sauce.substr(106, 22), std::string("IBM VGA") + std::string(15, '\0'));

  fields = {};
  fields.date = "2024-2-1";  // no CCYYMMDD: blanks
  sauce = SplitSauce(ArtAnsi({Filled('A', 0x07)}, fields)).second;
  EXPECT_EQ(sauce.substr(82, 8), std::string(8, ' '));
  EXPECT_EQ(sauce[105], 0x02 | 0x08);  // blink, 8 pixels
}

TEST(ArtAnsiWriter, RowCountStopsAtItsSixteenBits) {
  ArtAnsiWriter writer({});
  std::string out;
  Frame frame = Filled('A', 0x07);
  const int frames = 65535 / 25 + 1;  // 65,550 rows
  for (int k = 0; k < frames; ++k) {
    writer.AddFrame(frame, out);
    out.clear();
  }
  writer.Finish(out);
  EXPECT_EQ(writer.RowsWritten(), 65550u);
  EXPECT_EQ(LittleEndian(out.substr(out.size() - 128), 98, 2), 65535u);
  EXPECT_EQ(LittleEndian(out.substr(out.size() - 128), 90, 4), 65550u * 80 + 4)
      << "the size counted over every frame, though each was handed on";
}

// ---- Pixel scale ---------------------------------------------------------------------------

TEST(PixelScale, SizesAndLimits) {
  struct Case {
    ImageSize in;
    int factor;
    bool aspect;
    ImageSize out;
  };
  const std::vector<Case> cases = {
      {{640, 400}, 1, false, {640, 400}},  {{640, 400}, 1, true, {640, 480}},
      {{720, 400}, 1, true, {720, 540}},   {{720, 400}, 3, false, {2160, 1200}},
      {{640, 400}, 8, true, {5120, 3840}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ScaledSize(c.in, *CheckedScale(c.factor, c.aspect)), c.out) << c.factor;
  EXPECT_FALSE(CheckedScale(0, false));
  EXPECT_FALSE(CheckedScale(9, true));
}

TEST(PixelScale, BlocksAndRepeatedLines) {
  // A 2 x 3 image at factor 2: every pixel a 2 x 2 block.
  const std::vector<std::uint8_t> small = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(ScalePixels(small, {2, 3}, {2, false}),
            (std::vector<std::uint8_t>{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4,
                                       3, 3, 4, 4, 5, 5, 6, 6, 5, 5, 6, 6}));
  // 640 x 400 lines numbered 0-399 (mod 256 in the pixel, so the first 200 lines): in every
  // five lines the middle one twice, and each line at least once.
  std::vector<std::uint8_t> lines(640 * 400);
  for (int y = 0; y < 400; ++y) std::fill_n(lines.begin() + y * 640, 640, y % 16);
  std::vector<std::uint8_t> tall = ScalePixels(lines, {640, 400}, {1, true});
  ASSERT_EQ(tall.size(), 640u * 480);
  std::vector<int> shown;
  for (int y = 0; y < 12; ++y) shown.push_back(tall[y * 640 + 17]);
  EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 2, 3, 4, 5, 6, 7, 7, 8, 9}));
  EXPECT_EQ(tall[479 * 640], 399 % 16);
  // 720 x 400 to 540: 7 of every 20 lines twice, none left out.
  std::vector<std::uint8_t> wide(720 * 400);
  for (int y = 0; y < 400; ++y) std::fill_n(wide.begin() + y * 720, 720, y % 20);
  std::vector<std::uint8_t> out = ScalePixels(wide, {720, 400}, {1, true});
  std::array<int, 20> times{};
  for (int y = 0; y < 27; ++y) ++times[out[y * 720]];
  EXPECT_EQ(std::count(times.begin(), times.end(), 2), 7);
  EXPECT_EQ(std::count(times.begin(), times.end(), 1), 13);
}

// ---- Animation -----------------------------------------------------------------------------

// A font whose every glyph is ink in its left half, so that a cell shows both its colours.
CellGlyphs HalfFont(bool nine = false) {
  PsfFont font;
  font.width = 8;
  font.height = 16;
  font.glyphCount = 256;
  font.rowBytes = 1;
  font.bitmaps.assign(256 * 16, 0xF0);
  return CellGlyphs({font}, nine);
}

std::vector<std::uint64_t> Ticks(const std::vector<AnimationImage>& images) {
  std::vector<std::uint64_t> ticks;
  for (const AnimationImage& image : images) ticks.push_back(image.ticks);
  return ticks;
}

TEST(AnimationFrames, BlinkPhasesOnOneClock) {
  CellGlyphs glyphs = HalfFont();
  Frame blinking = Filled('A', 0x07);
  blinking[2 * 81 + 1] = 0x8C;  // row 1, column 1: blinking bright red on black
  const Frame steady = Filled('A', 0x07);
  struct Case {
    int frameMs;
    std::uint64_t tick;
    std::vector<std::vector<std::uint64_t>> ticks;  // a frame's images' times
  };
  const std::vector<Case> cases = {
      // A still picture: its two phases, exactly, or in GIF's 10 ms 23 and 23.
      {0, 1, {{1600, 1600}}},
      {0, 70, {{23, 23}}},
      // 500 ms a frame: phases cut at the frames' ends, the clock running on.
      {500, 1, {{1600, 1600, 300}, {1300, 1600, 600}, {3500}}},
      {500, 70, {{23, 23, 4}, {19, 22, 9}, {50}}},
      // 3 ms frames round to no time in 10 ms but now and then; the first gets one tick.
      {3, 70, {{1}, {}, {}, {}, {1}}},
  };
  for (const Case& c : cases) {
    AnimationFrames frames(glyphs, {false, c.frameMs, {}, c.tick});
    for (std::size_t k = 0; k < c.ticks.size(); ++k) {
      const Frame& frame = k == 2 || c.frameMs == 3 ? steady : blinking;
      EXPECT_EQ(Ticks(frames.AddFrame(frame)), c.ticks[k]) << c.frameMs << " frame " << k;
    }
  }
}

TEST(AnimationFrames, ImagesAfterTheFirstHoldWhatChanged) {
  CellGlyphs glyphs = HalfFont();
  Frame frame = Filled('A', 0x07);
  frame[2 * (80 * 3 + 10) + 1] = 0x8C;  // row 3, column 10 blinks
  AnimationFrames frames(glyphs, {false, 0, {2, false}, 1});
  std::vector<AnimationImage> images = frames.AddFrame(frame);
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0].width, 1280);
  EXPECT_EQ(images[0].height, 800);
  EXPECT_EQ(images[0].pixels[(3 * 32) * 1280 + 10 * 16], 12);  // ink in red, at scale 2
  // The off phase: the glyph's ink (left half of the cell) at scale 2 goes to black.
  EXPECT_EQ(images[1].x, 160);
  EXPECT_EQ(images[1].y, 96);
  EXPECT_EQ(images[1].width, 8);
  EXPECT_EQ(images[1].height, 32);
  EXPECT_EQ(images[1].pixels, std::vector<std::uint8_t>(8 * 32, 0));
  // The same frame again: its on phase changes the same rectangle back.
  images = frames.AddFrame(frame);
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0].pixels, std::vector<std::uint8_t>(8 * 32, 12));
  // With iCE nothing blinks: one image, the bright background.
  AnimationFrames ice(glyphs, {true, 0, {}, 1});
  images = ice.AddFrame(frame);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].pixels[(3 * 16) * 640 + 10 * 8 + 7], 8);
}

TEST(ApngWriter, TheFrameCountPatchFitsItsPlace) {
  CellGlyphs glyphs = HalfFont();
  ApngWriter writer(glyphs, {false, 100, {}, 1});
  std::string file, error;
  Frame frame = Filled('A', 0x8C);
  for (int k = 0; k < 3; ++k) {
    std::string out;
    ASSERT_TRUE(writer.AddFrame(frame, out, error)) << error;
    file += out;  // as a sink would take it, a frame at a time
  }
  std::optional<FilePatch> patch = writer.Finish(file, error);
  ASSERT_TRUE(patch) << error;
  ASSERT_EQ(file.substr(patch->offset - 4, 4), "acTL");
  EXPECT_EQ(file.substr(patch->offset, 4), std::string("\0\0\0\1", 4));  // the placeholder
  ASSERT_EQ(patch->bytes.size(), 12u);
  file.replace(patch->offset, 12, patch->bytes);
  // 100 ms frames, phases of 1600/7 ms: 1, 1, 1 images with on, on, off-then-on (700 + 700 +
  // 700 units: 0-700 on, 700-1400 on, 1400-1600 on, 1600-2100 off).
  EXPECT_EQ(file.substr(patch->offset, 4), std::string("\0\0\0\4", 4));
  EXPECT_EQ(file.substr(file.size() - 12, 8), std::string("\0\0\0\0IEND", 8));
  // The patched chunk's CRC is right: libpng's simplified reader takes the file.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  EXPECT_TRUE(png_image_begin_read_from_memory(&image, file.data(), file.size()));
  png_image_free(&image);
  ApngWriter empty(glyphs, {});
  EXPECT_FALSE(empty.Finish(file, error));
  GifWriter gif(glyphs, {});
  EXPECT_FALSE(gif.Finish(file, error));
  EXPECT_FALSE(error.empty());
}

// ---- PNG encoder ---------------------------------------------------------------------------

TEST(PngEncoder, EveryDeflaterAndFilterReadsBackExactly) {
  // An odd width, so that the last byte of a row holds one pixel; colours that make every
  // filter's arithmetic wrap.
  const int width = 37, height = 23;
  std::vector<std::uint8_t> pixels(width * height);
  for (int k = 0; k < width * height; ++k)
    pixels[k] = static_cast<std::uint8_t>((k * 7 + k / 5) % 16);
  for (Deflater deflater : {Deflater::Libdeflate, Deflater::Zlib}) {
    for (PngFilter filter : {PngFilter::None, PngFilter::Sub, PngFilter::Up, PngFilter::Average,
                             PngFilter::Paeth, PngFilter::Adaptive}) {
      PngCompressor compressor({deflater, deflater == Deflater::Zlib ? 9 : 12, filter});
      std::string error;
      std::optional<std::string> png = EncodePng(pixels, width, height, error, compressor);
      ASSERT_TRUE(png) << error;
      png_image image{};
      image.version = PNG_IMAGE_VERSION;
      ASSERT_TRUE(png_image_begin_read_from_memory(&image, png->data(), png->size()));
      image.format = PNG_FORMAT_RGB;
      std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
      ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr))
          << int(filter) << ": " << image.message;
      for (int k = 0; k < width * height; ++k) {
        host::Rgb want = host::VgaColour(pixels[k]);
        ASSERT_EQ(rgb[3 * k], want.r) << "filter " << int(filter) << " pixel " << k;
        ASSERT_EQ(rgb[3 * k + 1], want.g);
        ASSERT_EQ(rgb[3 * k + 2], want.b);
      }
    }
  }
}

}  // namespace
}  // namespace exporter
