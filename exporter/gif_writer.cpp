/*
 * Encodes frames as an animated GIF, handing giflib images that are already cut and timed by
 * frames_. giflib pushes its bytes through a static callback into the string the current call
 * supplied, so that pointer is set afresh each time. The first frame opens the encoder and writes
 * the header; finishing closes it, which writes the trailer. A giflib failure is remembered, and
 * later calls refuse at once.
 */
#include "exporter/gif_writer.h"

#include <gif_lib.h>

#include "pure/colours.h"

namespace exporter {
namespace {

constexpr std::uint64_t GifTickUnits = 10 * UnitsPerMs;

AnimationSettings InGifTicks(AnimationSettings settings) {
  settings.unitsPerTick = GifTickUnits;
  return settings;
}

}  // namespace

GifWriter::GifWriter(const CellGlyphs& glyphs, AnimationSettings settings)
    : frames_(glyphs, InGifTicks(settings)) {}

// gif_ is still set here only if Finish did not close it. Closing writes a trailer through out_,
// whose last string may be gone by now, so a local one takes the bytes.
GifWriter::~GifWriter() {
  if (!gif_) return;
  std::string ignored;
  out_ = &ignored;
  EGifCloseFile(gif_, nullptr);
}

int GifWriter::Output(GifFileType* gif, const unsigned char* bytes, int length) {
  auto* self = static_cast<GifWriter*>(gif->UserData);
  self->out_->append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
  // giflib takes any count other than length as a failed write.
  return length;
}

bool GifWriter::Failed(int code, std::string& error) {
  error = std::string("giflib: ") + (GifErrorString(code) ? GifErrorString(code) : "failed");
  broken_ = true;
  return false;
}

bool GifWriter::Start(std::string& error) {
  int code = 0;
  gif_ = EGifOpen(this, Output, &code);
  if (!gif_) return Failed(code, error);
  GifColorType colours[16];
  for (int vga = 0; vga < 16; ++vga) {
    host::Rgb rgb = host::VgaColour(vga);
    colours[vga] = {rgb.r, rgb.g, rgb.b};
  }
  ColorMapObject* map = GifMakeMapObject(16, colours);
  if (!map) return Failed(E_GIF_ERR_NOT_ENOUGH_MEM, error);
  // Must precede the screen descriptor, which writes the version: the extensions used here need
  // GIF89a.
  EGifSetGifVersion(gif_, true);
  const ImageSize size = frames_.Size();
  int done = EGifPutScreenDesc(gif_, size.width, size.height, 4, 0, map);
  // giflib has made its own copy, so this one is freed before the result is checked, whichever way
  // it went.
  GifFreeMapObject(map);
  if (done == GIF_ERROR) return Failed(gif_->Error, error);
  // The application block that makes the images loop, for ever (count 0).
  static const GifByteType Netscape[] = "NETSCAPE2.0";
  static const GifByteType Loop[] = {1, 0, 0};
  if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
      EGifPutExtensionBlock(gif_, 11, Netscape) == GIF_ERROR ||
      EGifPutExtensionBlock(gif_, 3, Loop) == GIF_ERROR ||
      EGifPutExtensionTrailer(gif_) == GIF_ERROR)
    return Failed(gif_->Error, error);
  return true;
}

bool GifWriter::PutImage(const AnimationImage& image, std::string& error) {
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;  // the next image is drawn over this one
  // Ticks are hundredths of a second: 23 shows the image for 230 ms.
  control.DelayTime = static_cast<int>(image.ticks);
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  EGifGCBToExtension(&control, extension);
  if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_ERROR ||
      EGifPutImageDesc(gif_, image.x, image.y, image.width, image.height, false, nullptr) ==
          GIF_ERROR)
    return Failed(gif_->Error, error);
  auto* pixels = const_cast<GifPixelType*>(image.pixels.data());
  // All rows go in one call. giflib counts pixels against the descriptor's width times height and
  // ends the image data when they are used up, so an 8 by 16 image needs exactly 128.
  if (EGifPutLine(gif_, pixels, static_cast<int>(image.pixels.size())) == GIF_ERROR)
    return Failed(gif_->Error, error);
  return true;
}

bool GifWriter::AddFrame(FrameBytes frame, std::string& out, std::string& error) {
  if (broken_) {
    error = "the GIF writer failed before";
    return false;
  }
  out_ = &out;
  if (!gif_ && !Start(error)) return false;
  for (const AnimationImage& image : frames_.AddFrame(frame))
    if (!PutImage(image, error)) return false;
  return true;
}

bool GifWriter::Finish(std::string& out, std::string& error) {
  if (broken_ || !gif_) {
    error = broken_ ? "the GIF writer failed before" : "a GIF needs at least one frame";
    return false;
  }
  out_ = &out;
  int code = 0;
  bool closed = EGifCloseFile(gif_, &code) != GIF_ERROR;
  gif_ = nullptr;
  if (!closed) return Failed(code, error);
  return true;
}

}  // namespace exporter
