#include "exporter/export.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <vector>

#include <algorithm>
#include <map>
#include <memory>
#include <span>
#include <utility>

#include "exporter/apng_writer.h"
#include "exporter/art_ansi_writer.h"
#include "exporter/bin_writer.h"
#include "exporter/cell_images.h"
#include "exporter/colour_choice.h"
#include "exporter/gif_writer.h"
#include "exporter/html_writer.h"
#include "exporter/output_names.h"
#include "exporter/png_encoder.h"
#include "exporter/psf_font.h"
#include "exporter/text_writers.h"
#include "host/output_file.h"
#include "host/plain_files.h"
#include "pure/shown_names.h"

namespace exporter {
namespace {

// All of FontNames are tried in one directory before the next, so a font in the first directory
// comes ahead of those in the second. The message in FindFonts spells these paths out again and
// has to follow a change here.
constexpr const char* FontDirectories[] = {"/usr/share/consolefonts",
                                           "/usr/share/kbd/consolefonts"};
// VGA fonts of 8 x 16 pixels with a Unicode table, in the names console-setup and kbd use. No
// one of them has every CP437 glyph: each glyph comes from the first found that has it.
constexpr const char* FontNames[] = {"FullGreek-VGA16.psf.gz", "Uni2-VGA16.psf.gz",
                                     "default8x16.psfu.gz",    "default8x16.psf.gz",
                                     "Uni1-VGA16.psf.gz",      "Lat15-VGA16.psf.gz"};
// Text output goes out in pieces of about this size, so that memory does not grow with the file.
constexpr std::size_t WriteChunk = 1 << 20;

// Adds "lumapix-export: SUBJECT: reason"; the subject is a name as Shown, or none.
void AddMessage(std::string& messages, const std::string& subject, const std::string& reason) {
  messages +=
      "lumapix-export: " + (subject.empty() ? std::string() : subject + ": ") + reason + "\n";
}

// `name` as a message shows it: quoted where it needs to be, its control bytes escaped.
std::string Shown(const std::string& name) {
  return host::ShellQuoted(name);
}

std::string OutputLabel(const std::string& name) {
  return name.empty() ? "standard output" : Shown(name);
}

std::optional<PsfFont> ReadFont(const std::string& name, std::string& messages) {
  std::vector<std::uint8_t> bytes;
  if (int error = host::ReadWholeFile(name, bytes, MaxFontBytes)) {
    AddMessage(messages, Shown(name),
               error == EFBIG ? "larger than " + std::to_string(MaxFontBytes >> 20) +
                                    " MiB: not a console font"
                              : host::ErrorText(error));
    return std::nullopt;
  }
  std::string reason;
  std::optional<PsfFont> font = ParsePsfFont(bytes, reason);
  if (!font) AddMessage(messages, Shown(name), reason);
  return font;
}

// The font given, or the VGA fonts of the console font directories of the first one's size;
// `name` is set to the first.
std::vector<PsfFont> FindFonts(const Options& options, std::string& name, std::string& messages) {
  std::vector<PsfFont> fonts;
  if (!options.font.empty()) {
    name = options.font;
    if (auto font = ReadFont(name, messages)) fonts.push_back(std::move(*font));
    return fonts;
  }
  for (const char* directory : FontDirectories) {
    for (const char* file : FontNames) {
      std::string path = std::string(directory) + "/" + file;
      std::vector<std::uint8_t> bytes;
      if (host::ReadWholeFile(path, bytes, MaxFontBytes) != 0) continue;
      std::string reason;
      std::optional<PsfFont> font = ParsePsfFont(bytes, reason);
      if (!font ||
          (!fonts.empty() && (font->width != fonts[0].width || font->height != fonts[0].height)))
        continue;
      if (fonts.empty()) name = path;
      fonts.push_back(std::move(*font));
    }
  }
  if (fonts.empty())
    AddMessage(messages, "",
               "no console font in /usr/share/consolefonts or /usr/share/kbd/consolefonts "
               "(install console-setup-linux or kbd, or give --font=FILE)");
  return fonts;
}

// The frames asked for, first to last (empty: to the input's end), and how a run through them
// went: a picture read a frame at a time, a message for a frame it lacks.
class FrameRun {
 public:
  FrameRun(const Options& options, const std::string& name, host::PictureFrames& picture,
           std::string& messages)
      : name_(name), picture_(picture), messages_(messages) {
    FrameRange range = options.frames.value_or(DefaultFrames(options.format));
    first_ = range.first;
    if (range.last) last_ = *range.last;
  }

  std::int64_t First() const { return first_; }
  bool MoreThanOne() const { return !last_ || *last_ > first_; }
  // Whether more than one frame is exported, as far as the picture's count tells.
  bool Several() const {
    std::optional<std::int64_t> count = picture_.Count();
    std::int64_t last = last_.value_or(INT64_MAX);
    if (count) last = std::min(last, *count - 1);
    return last > first_;
  }

  // Whether the picture, when its frame count is known, holds every frame asked for; a message
  // when not. A picture read in order is checked as it is read.
  bool Holds() {
    std::optional<std::int64_t> count = picture_.Count();
    if (!count) return true;
    if (*count == 0 || first_ >= *count || last_.value_or(0) >= *count) {
      Lacks(*count, first_ >= *count ? first_ : *last_);
      return false;
    }
    return true;
  }

  // Reads `number` into `frame`: false at the end of what is asked for, `code` set to what the
  // run exits with (a read failure, a frame asked for that the picture lacks, or done).
  bool Next(std::int64_t number, host::PictureFrames::Frame frame, int& code) {
    code = ExitDone;
    if (last_ && number > *last_) return false;
    bool got = false;
    if (int error = picture_.Read(number, frame, got)) {
      AddMessage(messages_, Shown(name_), host::ErrorText(error));
      code = ExitFileFailed;
      return false;
    }
    if (got) return true;
    if (last_ || number == first_) {
      Lacks(picture_.Seen(), number);
      code = ExitBadRequest;
    }
    return false;
  }

 private:
  void Lacks(std::int64_t count, std::int64_t missing) {
    if (count == 0)
      AddMessage(messages_, Shown(name_), "holds no whole frame of 4000 bytes");
    else
      AddMessage(messages_, Shown(name_),
                 "no frame " + std::to_string(missing) + " (frames 0 to " +
                     std::to_string(count - 1) + ")");
  }

  const std::string& name_;
  host::PictureFrames& picture_;
  std::string& messages_;
  std::int64_t first_ = 0;
  std::optional<std::int64_t> last_;
};

// What a run keeps across its pictures: the glyphs of the pixel formats, and which character
// codes they drew.
struct Resources {
  std::string fontName;
  std::optional<CellGlyphs> glyphs;
  std::array<bool, 256> used{};
};

// One output's bytes, a frame at a time. Add and Finish append to `out`; false with `error` set
// when the format cannot be made.
class FrameWriter {
 public:
  virtual ~FrameWriter() = default;
  virtual void Start(std::string& /*out*/) {}
  virtual bool Add(FrameBytes frame, std::int64_t number, std::string& out, std::string& error) = 0;
  // `patch` is set where bytes written before must be set again (an APNG's frame count).
  virtual bool Finish(std::string& /*out*/, std::optional<FilePatch>& /*patch*/,
                      std::string& /*error*/) {
    return true;
  }
};

class TextFrames : public FrameWriter {
 public:
  TextFrames(const Options& options, const std::string& title) : options_(options), title_(title) {}
  void Start(std::string& out) override {
    if (options_.format == Format::Html) AppendHtmlStart(out, title_);
  }
  bool Add(FrameBytes frame, std::int64_t number, std::string& out, std::string&) override {
    if (options_.format == Format::Html) {
      AppendHtmlFrame(out, frame, static_cast<int>(number), options_.ice);
      return true;
    }
    if (!first_) out += FrameSeparator;
    first_ = false;
    if (options_.format == Format::Ansi)
      AppendAnsiFrame(out, frame, {options_.ansiColours, options_.ansiCaps, options_.ice});
    else
      AppendTextFrame(out, frame);
    return true;
  }
  bool Finish(std::string& out, std::optional<FilePatch>&, std::string&) override {
    if (options_.format == Format::Html) AppendHtmlEnd(out);
    return true;
  }

 private:
  const Options& options_;
  const std::string& title_;
  bool first_ = true;
};

class BinFrames : public FrameWriter {
 public:
  bool Add(FrameBytes frame, std::int64_t, std::string& out, std::string&) override {
    AppendBinFrame(out, frame);
    return true;
  }
};

class ArtAnsiFrames : public FrameWriter {
 public:
  ArtAnsiFrames(const Options& options, const std::string& today)
      : writer_({options.title, options.author, options.group, today, options.ice, options.nine}) {}
  bool Add(FrameBytes frame, std::int64_t, std::string& out, std::string&) override {
    writer_.AddFrame(frame, out);
    return true;
  }
  bool Finish(std::string& out, std::optional<FilePatch>&, std::string&) override {
    writer_.Finish(out);
    return true;
  }

 private:
  ArtAnsiWriter writer_;
};

// The pixel formats note every character code they draw, for the font's missing glyphs.
void NoteCodes(FrameBytes frame, Resources& resources) {
  for (std::size_t cell = 0; cell < host::ScreenBytes; cell += 2)
    resources.used[frame[cell]] = true;
}

class PngFrames : public FrameWriter {
 public:
  PngFrames(const Options& options, Resources& resources)
      : options_(options), resources_(resources) {}
  bool Add(FrameBytes frame, std::int64_t, std::string& out, std::string& error) override {
    NoteCodes(frame, resources_);
    const CellGlyphs& glyphs = *resources_.glyphs;
    std::vector<std::uint8_t> pixels = DrawFrame(frame, glyphs, options_.ice);
    const ImageSize drawn{glyphs.Width() * host::ScreenColumns, glyphs.Height() * host::ScreenRows};
    const PixelScale scale{options_.scale, options_.aspect};
    if (scale.factor != 1 || scale.aspect) pixels = ScalePixels(pixels, drawn, scale);
    const ImageSize size = ScaledSize(drawn, scale);
    std::optional<std::string> png = EncodePng(pixels, size.width, size.height, error);
    if (!png) return false;
    out += *png;
    return true;
  }

 private:
  const Options& options_;
  Resources& resources_;
};

AnimationSettings AnimationOf(const Options& options, bool several) {
  return {options.ice, several ? options.delayMs : 0, {options.scale, options.aspect}};
}

class ApngFrames : public FrameWriter {
 public:
  ApngFrames(const Options& options, Resources& resources, bool several)
      : resources_(resources), writer_(*resources.glyphs, AnimationOf(options, several)) {}
  bool Add(FrameBytes frame, std::int64_t, std::string& out, std::string& error) override {
    NoteCodes(frame, resources_);
    return writer_.AddFrame(frame, out, error);
  }
  bool Finish(std::string& out, std::optional<FilePatch>& patch, std::string& error) override {
    patch = writer_.Finish(out, error);
    return patch.has_value();
  }

 private:
  Resources& resources_;
  ApngWriter writer_;
};

class GifFrames : public FrameWriter {
 public:
  GifFrames(const Options& options, Resources& resources, bool several)
      : resources_(resources), writer_(*resources.glyphs, AnimationOf(options, several)) {}
  bool Add(FrameBytes frame, std::int64_t, std::string& out, std::string& error) override {
    NoteCodes(frame, resources_);
    return writer_.AddFrame(frame, out, error);
  }
  bool Finish(std::string& out, std::optional<FilePatch>&, std::string& error) override {
    return writer_.Finish(out, error);
  }

 private:
  Resources& resources_;
  GifWriter writer_;
};

bool IsPixelFormat(Format format) {
  return format == Format::Png || format == Format::Apng || format == Format::Gif;
}

// One picture's export: its name, its frames, where they go and what it tells as it goes.
struct PictureJob {
  const Options& options;
  const std::string& name;
  // The run's pictures that are regular files: no output may be written over one of them.
  std::span<const host::FileIdentity> pictures;
  const ExportHooks& hooks;
  Resources& resources;
  std::string& messages;
  const std::function<void()>& frameDone;
};

std::unique_ptr<FrameWriter> MakeWriter(const PictureJob& job, bool several) {
  const Options& options = job.options;
  switch (options.format) {
    case Format::Ansi:
    case Format::Html:
    case Format::Text:
      return std::make_unique<TextFrames>(options, job.name);
    case Format::ArtAnsi:
      return std::make_unique<ArtAnsiFrames>(options, job.hooks.today);
    case Format::Bin:
      return std::make_unique<BinFrames>();
    case Format::Png:
      return std::make_unique<PngFrames>(options, job.resources);
    case Format::Apng:
      return std::make_unique<ApngFrames>(options, job.resources, several);
    case Format::Gif:
      return std::make_unique<GifFrames>(options, job.resources, several);
  }
  return nullptr;
}

// Gives the frames of one output, one at a time, into the run's frame buffer.
using FrameSource = std::function<bool(std::int64_t& number, int& code)>;

// Writes what `writer` makes of the frames `next` gives as the whole of the output `name`, a
// piece at a time; an APNG through an output that can be set again at its start.
int WriteOutput(const PictureJob& job, const std::string& name, FrameWriter& writer,
                const host::PictureFrames& picture, FrameBytes frame, const FrameSource& next) {
  host::OutputFile output;
  auto failed = [&](const std::string& reason) {
    AddMessage(job.messages, OutputLabel(name), reason);
    return ExitFileFailed;
  };
  const auto access = job.options.format == Format::Apng ? host::OutputFile::Access::Rewritable
                                                         : host::OutputFile::Access::Stream;
  std::vector<host::FileIdentity> inputs(job.pictures.begin(), job.pictures.end());
  inputs.push_back(picture.Identity());
  if (int error = output.Open(name, inputs, access)) {
    if (error == host::ErrorOutputNotRewritable)
      return failed(
          "an animated PNG is finished at its start: give -o FILE.png, a file to "
          "replace (not a pipe, a device or standard output)");
    return failed(host::ErrorText(error));
  }
  std::string out, error;
  writer.Start(out);
  int code = ExitDone;
  for (std::int64_t number = 0; next(number, code);) {
    if (!writer.Add(frame, number, out, error)) return failed(error);
    job.frameDone();
    if (out.size() >= WriteChunk) {
      if (int failure = output.Write(out)) return failed(host::ErrorText(failure));
      out.clear();
    }
  }
  if (code != ExitDone) return code;
  std::optional<FilePatch> patch;
  if (!writer.Finish(out, patch, error)) return failed(error);
  if (int failure = output.Write(out)) return failed(host::ErrorText(failure));
  if (patch)
    if (int failure = output.WriteAt(patch->offset, patch->bytes))
      return failed(host::ErrorText(failure));
  if (int failure = output.Commit()) return failed(host::ErrorText(failure));
  return ExitDone;
}

int ExportPicture(const PictureJob& job) {
  const Options& options = job.options;
  host::PictureFrames picture;
  if (int error = picture.Open(job.name)) {
    AddMessage(job.messages, Shown(job.name), host::ErrorText(error));
    return ExitFileFailed;
  }
  FrameRun run(options, job.name, picture, job.messages);
  if (!run.Holds()) return ExitBadRequest;
  // The pattern was checked with the command line.
  std::string reason;
  const OutputPattern pattern =
      ParseOutputPattern(options.output, reason, PictureStem(job.name)).value_or(OutputPattern{});
  if (options.format == Format::Png && run.MoreThanOne() && !pattern.hasNumber) {
    AddMessage(job.messages, OutputLabel(pattern.before),
               "several PNG frames need an output name with %d in it (pic-%03d.png) or "
               "--animate");
    return ExitBadRequest;
  }
  std::array<std::uint8_t, host::ScreenBytes> frame;
  if (!pattern.hasNumber) {
    std::unique_ptr<FrameWriter> writer = MakeWriter(job, run.Several());
    std::int64_t at = run.First();
    return WriteOutput(job, pattern.before, *writer, picture, frame,
                       [&](std::int64_t& number, int& code) {
                         number = at;
                         return run.Next(at++, frame, code);
                       });
  }
  // A file a frame, each whole in itself.
  int code = ExitDone;
  for (std::int64_t number = run.First(); run.Next(number, frame, code); ++number) {
    std::unique_ptr<FrameWriter> writer = MakeWriter(job, false);
    bool given = false;
    int written = WriteOutput(job, pattern.NameFor(static_cast<int>(number)), *writer, picture,
                              frame, [&](std::int64_t& at, int&) {
                                at = number;
                                return !std::exchange(given, true);
                              });
    if (written != ExitDone) return written;
  }
  return code;
}

// Frames asked for of a picture of `count` frames (none when it lacks the first).
std::int64_t FramesAsked(const Options& options, std::int64_t count) {
  FrameRange range = options.frames.value_or(DefaultFrames(options.format));
  std::int64_t last = std::min<std::int64_t>(range.last.value_or(count - 1), count - 1);
  return last >= range.first ? last - range.first + 1 : 0;
}

}  // namespace

std::string RunRefusal(const Options& options,
                       const std::function<bool(const std::string&)>& isTerminal) {
  std::string reason;
  std::map<std::string, const std::string*> seen;
  const bool several = options.pictures.size() > 1;
  if (options.output.empty()) {
    if (std::string refusal = TerminalRefusal(options, "", isTerminal); !refusal.empty())
      return refusal;
    if (options.format == Format::Apng)
      return "standard output: an animated PNG is finished at its start, which a stream cannot "
             "be: give -o FILE.png";
    if (several && options.format != Format::Ansi && options.format != Format::Text)
      return std::string("several pictures of ") + FormatName(options.format) +
             " cannot follow each other on standard output: give -o with %f in it (-o '%f." +
             (options.format == Format::Apng ? "png" : FormatName(options.format)) + "')";
    return {};
  }
  for (const std::string& picture : options.pictures) {
    std::optional<OutputPattern> pattern =
        ParseOutputPattern(options.output, reason, PictureStem(picture));
    if (!pattern) return host::ShellQuoted(options.output) + ": " + reason;
    const std::string name = pattern->NameFor(0);
    if (std::string refusal = TerminalRefusal(options, name, isTerminal); !refusal.empty())
      return refusal;
    auto [at, added] = seen.emplace(SharedNameKey(*pattern), &picture);
    if (!added)
      return Shown(*at->second) + " and " + Shown(picture) + " would both write " +
             (pattern->hasNumber ? "the same names (" + Shown(name) + ")" : Shown(name)) +
             (pattern->hasPicture ? ": their names are the same" : ": put %f in the output name");
  }
  return {};
}

std::string ProgressText(int picturesDone, int pictures, std::int64_t framesDone,
                         std::optional<std::int64_t> frames) {
  if (pictures <= 1 && frames.value_or(framesDone) <= 100) return {};
  std::string text = "lumapix-export: ";
  if (pictures > 1)
    text += "pictures " + std::to_string(picturesDone) + " of " + std::to_string(pictures) + ", ";
  text += "frames " + std::to_string(framesDone);
  if (frames) text += " of " + std::to_string(*frames);
  return text;
}

int RunExports(const Options& options, const ExportHooks& hooks) {
  Resources resources;
  if (IsPixelFormat(options.format)) {
    std::string messages;
    std::vector<PsfFont> fonts = FindFonts(options, resources.fontName, messages);
    if (fonts.empty()) {
      hooks.say(messages);
      return ExitFileFailed;
    }
    resources.glyphs.emplace(fonts, options.nine);
  }
  const int pictures = static_cast<int>(options.pictures.size());
  std::vector<host::FileIdentity> identities;
  for (const std::string& picture : options.pictures)
    if (std::optional<host::FileIdentity> identity = host::RegularFileIdentity(picture))
      identities.push_back(*identity);
  std::optional<std::int64_t> frames = 0;
  for (const std::string& picture : options.pictures) {
    std::optional<std::int64_t> count = hooks.frameCount(picture);
    frames = count && frames ? std::optional(*frames + FramesAsked(options, *count)) : std::nullopt;
  }
  int done = 0, code = ExitDone;
  std::int64_t framesDone = 0;
  const std::function<void()> frameDone = [&] {
    ++framesDone;
    hooks.progress(done, pictures, framesDone, frames);
  };
  for (const std::string& picture : options.pictures) {
    std::string messages;
    code = std::max(
        code, ExportPicture({options, picture, identities, hooks, resources, messages, frameDone}));
    ++done;
    if (!messages.empty()) hooks.say(messages);
    hooks.progress(done, pictures, framesDone, frames);
  }
  int replaced = 0;
  if (resources.glyphs)
    for (int cell = 0; cell < 256; ++cell)
      replaced += resources.used[cell] && resources.glyphs->Replaced(cell);
  if (replaced > 0) {
    std::string messages;
    AddMessage(messages, Shown(resources.fontName),
               std::to_string(replaced) + (replaced == 1 ? " character" : " characters") +
                   " not in the font, drawn as its replacement glyph");
    hooks.say(messages);
  }
  return code;
}

}  // namespace exporter
