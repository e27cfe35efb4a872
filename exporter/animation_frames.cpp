/*
 * Turns frames into timed images, each cut to the part that changed. AddFrame places a frame on
 * the running blink clock and splits it at the phase borders; Draw renders and scales a phase, and
 * AddImage rounds its end to ticks and cuts it against the last image given. Frames must come in
 * playing order, because the frame count, the ticks written and that last image carry over between
 * calls.
 */
#include "exporter/animation_frames.h"

#include <algorithm>

namespace exporter {
namespace {

struct Rectangle {
  int x0, y0, x1, y1;  // inclusive; empty when x0 > x1
};

// The smallest rectangle holding every pixel where `a` and `b` differ.
Rectangle Changed(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
                  ImageSize size) {
  // Starts inverted, so that two equal images leave x0 > x1, the mark of an empty rectangle.
  Rectangle box{size.width, size.height, -1, -1};
  for (int y = 0; y < size.height; ++y) {
    const std::uint8_t* rowA = a.data() + static_cast<std::size_t>(y) * size.width;
    const std::uint8_t* rowB = b.data() + static_cast<std::size_t>(y) * size.width;
    int left = 0;
    while (left < size.width && rowA[left] == rowB[left]) ++left;
    if (left == size.width) continue;
    // Needs no bounds check: the row is known to differ at `left`, where the scan stops at the
    // latest.
    int right = size.width - 1;
    while (rowA[right] == rowB[right]) --right;
    box = {std::min(box.x0, left), std::min(box.y0, y), std::max(box.x1, right), y};
  }
  return box;
}

std::vector<std::uint8_t> Cut(const std::vector<std::uint8_t>& pixels, ImageSize size,
                              const Rectangle& box) {
  const int width = box.x1 - box.x0 + 1;
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(width) * (box.y1 - box.y0 + 1));
  for (int y = box.y0; y <= box.y1; ++y) {
    auto row = pixels.begin() + static_cast<std::ptrdiff_t>(y) * size.width + box.x0;
    out.insert(out.end(), row, row + width);
  }
  return out;
}

}  // namespace

AnimationFrames::AnimationFrames(const CellGlyphs& glyphs, AnimationSettings settings)
    : glyphs_(glyphs), settings_(settings) {
  // A negative delay becomes 0, which AddFrame takes as a whole blink cycle.
  settings_.frameMs = std::clamp(settings_.frameMs, 0, MaxFrameDelayMs);
  // AddImage divides by this, so it must not be 0.
  settings_.unitsPerTick = std::max<std::uint64_t>(settings_.unitsPerTick, 1);
  size_ = ScaledSize({glyphs.Width() * host::ScreenColumns, glyphs.Height() * host::ScreenRows},
                     settings_.scale);
}

std::vector<std::uint8_t> AnimationFrames::Draw(FrameBytes frame, BlinkPhase phase) const {
  std::vector<std::uint8_t> pixels = DrawFrame(frame, glyphs_, settings_.ice, phase);
  if (settings_.scale.factor == 1 && !settings_.scale.aspect) return pixels;
  return ScalePixels(pixels,
                     {glyphs_.Width() * host::ScreenColumns, glyphs_.Height() * host::ScreenRows},
                     settings_.scale);
}

void AnimationFrames::AddImage(std::vector<std::uint8_t> pixels, std::uint64_t end,
                               std::vector<AnimationImage>& images) {
  const std::uint64_t tick = settings_.unitsPerTick;
  // Rounds the absolute end, not the length: with 70 units a tick, ends of 4800 and 6400 units
  // give ticks 69 and 91, so that image shows for 22.
  std::uint64_t endTick = (end + tick / 2) / tick;
  if (last_.empty()) endTick = std::max<std::uint64_t>(endTick, ticksWritten_ + 1);
  // Leaves last_ as it was, so the next image is still compared with the one really given.
  if (endTick <= ticksWritten_) return;
  AnimationImage image;
  image.ticks = endTick - ticksWritten_;
  ticksWritten_ = endTick;
  Rectangle box{0, 0, size_.width - 1, size_.height - 1};
  if (!last_.empty()) {
    box = Changed(last_, pixels, size_);
    // An unchanged image still has to carry its time, so one pixel stands for it.
    if (box.x0 > box.x1) box = {0, 0, 0, 0};
  }
  image.x = box.x0, image.y = box.y0;
  image.width = box.x1 - box.x0 + 1, image.height = box.y1 - box.y0 + 1;
  image.pixels = Cut(pixels, size_, box);
  images.push_back(std::move(image));
  last_ = std::move(pixels);
}

std::vector<AnimationImage> AnimationFrames::AddFrame(FrameBytes frame) {
  const std::uint64_t length =
      settings_.frameMs == 0 ? 2 * BlinkPhaseUnits : settings_.frameMs * UnitsPerMs;
  const std::uint64_t start = frames_ * length, end = start + length;
  ++frames_;
  std::vector<AnimationImage> images;
  if (!HasBlinkingCells(frame, settings_.ice)) {
    AddImage(Draw(frame, BlinkPhase::On), end, images);
    return images;
  }
  std::vector<std::uint8_t> on, off;
  // At 300 ms, the second frame spans units 2100 to 4200: an off image up to 3200, then an on
  // image.
  for (std::uint64_t from = start; from < end;) {
    const std::uint64_t phase = from / BlinkPhaseUnits;
    const std::uint64_t to = std::min(end, (phase + 1) * BlinkPhaseUnits);
    std::vector<std::uint8_t>& pixels = phase % 2 == 0 ? on : off;
    // Each phase is drawn at most once a frame; AddImage receives a copy, so a long frame can
    // reuse it.
    if (pixels.empty()) pixels = Draw(frame, phase % 2 == 0 ? BlinkPhase::On : BlinkPhase::Off);
    AddImage(pixels, to, images);
    from = to;
  }
  return images;
}

}  // namespace exporter
