#pragma once
// An animated GIF of a picture's frames, a frame at a time, through giflib: the 16 VGA colours
// as the one colour table (no dithering: every pixel is one of them), blinking cells in their
// two phases, every image after the first cut to what changed, looping for ever.
//
// GIF counts time in 10 ms. A blink phase, 1600/7 ms, is written as 22 or 23 (a still picture:
// 23 and 23, 460 ms the cycle; over several frames each image ends on the nearest 10 ms of its
// exact time, so 160 ms of every seven phases). A frame at --delay=MS shows MS rounded to 10 ms.
#include <string>

#include "exporter/animation_frames.h"

struct GifFileType;

namespace exporter {

class GifWriter {
 public:
  // `settings.unitsPerTick` is set to GIF's 10 ms.
  GifWriter(const CellGlyphs& glyphs, AnimationSettings settings);
  ~GifWriter();
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;

  // Appends the frame's images (before the first, the header and the colour table); false with
  // `error` set when giflib fails, after which the writer takes nothing more.
  bool AddFrame(FrameBytes frame, std::string& out, std::string& error);
  // Appends the trailer; a GIF of no frame at all is refused. Call once.
  bool Finish(std::string& out, std::string& error);

 private:
  bool Start(std::string& error);
  bool PutImage(const AnimationImage& image, std::string& error);
  bool Failed(int code, std::string& error);
  static int Output(GifFileType* gif, const unsigned char* bytes, int length);

  AnimationFrames frames_;
  GifFileType* gif_ = nullptr;
  std::string* out_ = nullptr;  // where giflib's bytes go during a call
  bool broken_ = false;
};

}  // namespace exporter
