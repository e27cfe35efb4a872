#pragma once
// An animated PNG (APNG) of a picture's frames, a frame at a time: the PNG chunks of
// exporter/png_encoder.h with the animation's own (acTL, fcTL, fdAT), the 16 VGA colours,
// blinking cells in their two phases, every image after the first cut to what changed, looping
// for ever. Delays are fractions of a second, so a blink phase is exactly 16/70 s (8/35).
//
// The animation's chunk names its frame count before the first image, which a stream cannot
// know. The writer writes a placeholder (1) there and Finish gives the patch, the bytes to set
// at an offset of the output, once the count is known: the output must be a file that can be
// written again there (a temporary file renamed at the end). Standard output, a pipe or an
// endless stream cannot be patched: refuse APNG for them before writing anything.
#include <cstdint>
#include <string>

#include "exporter/animation_frames.h"
#include "exporter/png_encoder.h"

namespace exporter {

struct FilePatch {
  std::uint64_t offset = 0;  // from the output's first byte
  std::string bytes;
};

class ApngWriter {
 public:
  // `settings.unitsPerTick` is set to 1/7 ms.
  ApngWriter(const CellGlyphs& glyphs, AnimationSettings settings, PngSettings png = {});

  // Appends the frame's images (before the first, the PNG's start); false with `error` set
  // when compressing fails, after which the writer takes nothing more.
  bool AddFrame(FrameBytes frame, std::string& out, std::string& error);
  // Appends the closing chunk and gives the patch of the frame count; empty with `error` set
  // when no frame was given. Call once.
  std::optional<FilePatch> Finish(std::string& out, std::string& error);

 private:
  bool PutImage(const AnimationImage& image, std::string& out, std::string& error);
  std::string AnimationControl() const;

  AnimationFrames frames_;
  PngCompressor compressor_;
  std::uint32_t images_ = 0;
  std::uint32_t sequence_ = 0;  // the animation chunks' running number
  std::uint64_t written_ = 0;   // bytes appended so far
  std::uint64_t countAt_ = 0;   // where the animation chunk's data starts
  bool broken_ = false;
};

}  // namespace exporter
