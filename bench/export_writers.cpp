// The exporter's picture writers timed in one process, a frame at a time, on a file of
// 4000-byte frames: `settings` prints the PNG encoder's time and size a frame for every
// deflater, level and filter; `writers` the time and size a frame of PNG, APNG, GIF and the
// art tools' ANSI. Every figure is the median of 10 runs.
//
//   export_writers settings|writers FRAMES.bin FONT.psf[.gz]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "exporter/apng_writer.h"
#include "exporter/art_ansi_writer.h"
#include "exporter/gif_writer.h"
#include "exporter/png_encoder.h"

namespace {

using exporter::FrameBytes;
// An even count has two middle times; the element taken at index Runs / 2 = 5 is the sixth
// smallest, the upper of the two, not their mean.
constexpr int Runs = 10;

// A file that cannot be opened yields an empty vector, not an error; for the frames file that
// becomes a count of 0 frames, on which main stops.
std::vector<std::uint8_t> ReadAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The time comes from the median run, the size from the last one, both divided by the number of
// frames.
struct Figure {
  double msPerFrame;
  double bytesPerFrame;
};

// The median of 10 runs of `run`, which returns the bytes it made.
Figure Median(std::size_t frames, const std::function<std::size_t()>& run) {
  std::vector<double> times;
  std::size_t bytes = 0;
  for (int k = 0; k < Runs; ++k) {
    // The clock spans the whole call, so whatever `run` constructs inside itself is part of the
    // time.
    auto start = std::chrono::steady_clock::now();
    bytes = run();
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  // Only the element at the middle index has to be in its sorted place, so a full sort is not
  // needed.
  std::nth_element(times.begin(), times.begin() + Runs / 2, times.end());
  // `frames` must not be 0, which main checks before any measurement. A median of 500 ms over 250
  // frames gives 2 ms a frame.
  return {times[Runs / 2] / frames, static_cast<double>(bytes) / frames};
}

const char* FilterName(exporter::PngFilter filter) {
  // Indexed by the enumerator's value, so the order here must follow PngFilter's.
  static const char* const Names[] = {"none", "sub", "up", "average", "paeth", "adaptive"};
  return Names[static_cast<int>(filter)];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s settings|writers FRAMES.bin FONT.psf[.gz]\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  std::vector<std::uint8_t> bytes = ReadAll(argv[2]), fontBytes = ReadAll(argv[3]);
  std::string error;
  std::optional<exporter::PsfFont> font = exporter::ParsePsfFont(fontBytes, error);
  // The division drops an incomplete last frame: 10,000 bytes make 2 frames of 4000.
  const std::size_t frames = bytes.size() / host::ScreenBytes;
  if (!font || frames == 0) {
    std::fprintf(stderr, "no font or no frames: %s\n", error.c_str());
    return 1;
  }
  exporter::CellGlyphs glyphs({*font}, false);
  auto frame = [&](std::size_t k) {
    return FrameBytes(bytes.data() + k * host::ScreenBytes, host::ScreenBytes);
  };
  // Every frame is drawn before the clock starts, so the `settings` times hold encoding alone.
  std::vector<std::vector<std::uint8_t>> pixels;
  for (std::size_t k = 0; k < frames; ++k) pixels.push_back(DrawFrame(frame(k), glyphs, false));
  // The image's size follows the font: 8x16 glyphs on 80x25 cells give 640x400 pixels.
  const int width = glyphs.Width() * host::ScreenColumns,
            height = glyphs.Height() * host::ScreenRows;

  if (mode == "settings") {
    std::printf(
        "| deflater | level | filter | ms a frame | bytes a frame |\n|---|---|---|---|---|\n");
    for (exporter::Deflater deflater : {exporter::Deflater::Zlib, exporter::Deflater::Libdeflate}) {
      // zlib's levels end at 9, libdeflate's at 12.
      const std::vector<int> levels = deflater == exporter::Deflater::Zlib
                                          ? std::vector<int>{1, 3, 6, 9}
                                          : std::vector<int>{1, 3, 6, 9, 12};
      for (int level : levels) {
        for (exporter::PngFilter filter :
             {exporter::PngFilter::None, exporter::PngFilter::Sub, exporter::PngFilter::Up,
              exporter::PngFilter::Paeth, exporter::PngFilter::Adaptive}) {
          // Made outside the timed function and used for all its runs, so its construction is not
          // in the figure.
          exporter::PngCompressor compressor({deflater, level, filter});
          Figure figure = Median(frames, [&] {
            std::size_t total = 0;
            for (const auto& image : pixels)
              total += exporter::EncodePng(image, width, height, error, compressor)->size();
            return total;
          });
          std::printf("| %s | %d | %s | %.3f | %.0f |\n",
                      deflater == exporter::Deflater::Zlib ? "zlib" : "libdeflate", level,
                      FilterName(filter), figure.msPerFrame, figure.bytesPerFrame);
        }
      }
    }
    return 0;
  }
  // writers: drawing included, as the exporter does it.
  std::printf("| writer | ms a frame | bytes a frame |\n|---|---|---|\n");
  // The figure is an argument, so a row is printed only once its 10 runs are over.
  auto show = [](const char* name, Figure figure) {
    std::printf("| %s | %.3f | %.0f |\n", name, figure.msPerFrame, figure.bytesPerFrame);
  };
  show("PNG (a file a frame)", Median(frames, [&] {
         // Made anew in each run, unlike in `settings`, so its construction is timed here, once
         // for all the frames.
         exporter::PngCompressor compressor;
         std::size_t total = 0;
         for (std::size_t k = 0; k < frames; ++k)
           total += exporter::EncodePng(DrawFrame(frame(k), glyphs, false), width, height, error,
                                        compressor)
                        ->size();
         return total;
       }));
  // Shared by APNG and GIF, so that both rows are measured with the same settings.
  const exporter::AnimationSettings animation{false, 100, {}, 1};
  show("APNG (one file, 100 ms a frame)", Median(frames, [&] {
         // Finish ends the file, so each run starts with a new writer.
         exporter::ApngWriter writer(glyphs, animation);
         std::string out;
         std::size_t total = 0;
         for (std::size_t k = 0; k < frames; ++k) {
           writer.AddFrame(frame(k), out, error);
           total += out.size();
           // Emptied after counting, so that no byte is counted twice and the buffer does not grow
           // to the whole file.
           out.clear();
         }
         writer.Finish(out, error);
         // What Finish leaves in the buffer is counted too, so the bytes a frame include a share
         // of the file's ending.
         return total + out.size();
       }));
  show("GIF (one file, 100 ms a frame)", Median(frames, [&] {
         exporter::GifWriter writer(glyphs, animation);
         std::string out;
         std::size_t total = 0;
         for (std::size_t k = 0; k < frames; ++k) {
           writer.AddFrame(frame(k), out, error);
           total += out.size();
           out.clear();
         }
         writer.Finish(out, error);
         return total + out.size();
       }));
  // This writer is given the cells themselves, without glyphs, so its time depends on no font.
  show("art ANSI (.ans)", Median(frames, [&] {
         exporter::ArtAnsiWriter writer({});
         std::string out;
         std::size_t total = 0;
         for (std::size_t k = 0; k < frames; ++k) {
           writer.AddFrame(frame(k), out);
           total += out.size();
           out.clear();
         }
         writer.Finish(out);
         return total + out.size();
       }));
  return 0;
}
