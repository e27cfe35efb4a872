#pragma once
// The images of an animation, a frame at a time: each frame drawn in its blink phases on one
// clock, at one delay a frame, each image cut to the rectangle where it differs from the image
// before. The GIF and APNG writers encode what this gives; it keeps one whole image, the last.
//
// Time: the VGA's blink changes phase every 16 of its 70 frames a second (1600/7 ms, about
// 228.6 ms) on a clock that runs across frames; frame k of a picture shows from k times the
// delay to k + 1 times it. A frame without blinking cells is one image for its whole time; a
// frame with them, an image for every phase or part of a phase it spans. Times are counted in
// units of 1/7 ms, exactly, and rounded to the format's tick at each image's start and end, so
// that rounding never adds up over a long animation; an image that rounds to no time at all is
// left out (the first is given one tick).
#include <cstdint>
#include <vector>

#include "exporter/cell_images.h"
#include "exporter/pixel_scale.h"

namespace exporter {

inline constexpr std::uint64_t UnitsPerMs = 7;
inline constexpr std::uint64_t BlinkPhaseUnits = 1600;  // 16/70 s
inline constexpr int MaxFrameDelayMs = 65535;

struct AnimationSettings {
  bool ice = false;  // bit 7 a bright background: nothing blinks
  int frameMs = 0;   // a frame's time, 1 to 65,535 ms; 0: one blink cycle (two phases)
  PixelScale scale;  // applied to every image
  std::uint64_t unitsPerTick = 1;  // the format's unit of time in 1/7 ms (70 for GIF's 10 ms)
};

struct AnimationImage {
  int x = 0, y = 0, width = 0, height = 0;  // where it goes on the whole image
  std::vector<std::uint8_t> pixels;         // width x height colour numbers
  std::uint64_t ticks = 0;                  // how long it shows
};

class AnimationFrames {
 public:
  AnimationFrames(const CellGlyphs& glyphs, AnimationSettings settings);

  ImageSize Size() const { return size_; }
  // The images of the next frame, in order; none when the frame rounds to no time. An image
  // that looks the same as the one before is still given (as one unchanged pixel), so that
  // nothing need be held back to learn its time.
  std::vector<AnimationImage> AddFrame(FrameBytes frame);

 private:
  std::vector<std::uint8_t> Draw(FrameBytes frame, BlinkPhase phase) const;
  void AddImage(std::vector<std::uint8_t> pixels, std::uint64_t end,
                std::vector<AnimationImage>& images);

  const CellGlyphs& glyphs_;
  AnimationSettings settings_;
  ImageSize size_;
  std::uint64_t frames_ = 0;        // frames so far
  std::uint64_t ticksWritten_ = 0;  // the end of the last image given, in ticks
  std::vector<std::uint8_t> last_;  // the last image given, whole; empty before the first
};

}  // namespace exporter
