#include "exporter/export.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "exporter/cell_images.h"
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

// The frames asked for, first to last (empty: to the input's end), and how a run through them
// went: a picture read a frame at a time, a message for a frame it lacks.
class FrameRun {
 public:
  FrameRun(const Options& options, host::PictureFrames& picture, std::string& messages)
      : options_(options), picture_(picture), messages_(messages) {
    FrameRange range = options.frames.value_or(DefaultFrames(options.format));
    first_ = range.first;
    if (range.last) last_ = *range.last;
  }

  std::int64_t First() const { return first_; }
  bool MoreThanOne() const { return !last_ || *last_ > first_; }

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
      AddMessage(messages_, Shown(options_.picture), host::ErrorText(error));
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
      AddMessage(messages_, Shown(options_.picture), "holds no whole frame of 4000 bytes");
    else
      AddMessage(messages_, Shown(options_.picture),
                 "no frame " + std::to_string(missing) + " (frames 0 to " +
                     std::to_string(count - 1) + ")");
  }

  const Options& options_;
  host::PictureFrames& picture_;
  std::string& messages_;
  std::int64_t first_ = 0;
  std::optional<std::int64_t> last_;
};

// Appends frame `number` in the text format; `opening` when it is the output's first.
void AppendTextOf(const Options& options, std::string& text, FrameBytes frame, std::int64_t number,
                  bool opening) {
  if (options.format == Format::Html) {
    AppendHtmlFrame(text, frame, static_cast<int>(number), options.ice);
    return;
  }
  if (!opening) text += FrameSeparator;
  if (options.format == Format::Ansi)
    AppendAnsiFrame(text, frame, {options.ansiColours, options.ansiCaps, options.ice});
  else
    AppendTextFrame(text, frame);
}

// Writes `bytes` as the whole of the output `name`; a message when that fails.
int WriteWholeOutput(const std::string& name, const std::string& bytes,
                     const host::PictureFrames& picture, std::string& messages) {
  host::OutputFile output;
  int error = output.Open(name, picture.Identity());
  if (error == 0) error = output.Write(bytes);
  if (error == 0) error = output.Commit();
  if (error == 0) return ExitDone;
  AddMessage(messages, OutputLabel(name), host::ErrorText(error));
  return ExitFileFailed;
}

// Writes the text formats through the one output `name`, a piece at a time.
int ExportText(const Options& options, const std::string& name, host::PictureFrames& picture,
               FrameRun& run, std::string& messages) {
  host::OutputFile output;
  auto failed = [&](int error) {
    AddMessage(messages, OutputLabel(name), host::ErrorText(error));
    return ExitFileFailed;
  };
  if (int error = output.Open(name, picture.Identity())) return failed(error);
  std::string text;
  if (options.format == Format::Html) AppendHtmlStart(text, options.picture);
  std::array<std::uint8_t, host::ScreenBytes> frame;
  int code = ExitDone;
  for (std::int64_t number = run.First(); run.Next(number, frame, code); ++number) {
    AppendTextOf(options, text, frame, number, number == run.First());
    if (text.size() >= WriteChunk) {
      if (int error = output.Write(text)) return failed(error);
      text.clear();
    }
  }
  if (code != ExitDone) return code;
  if (options.format == Format::Html) AppendHtmlEnd(text);
  if (int error = output.Write(text)) return failed(error);
  if (int error = output.Commit()) return failed(error);
  return ExitDone;
}

// Writes the text formats a file a frame, each file named by `pattern` and whole in itself.
int ExportTextFiles(const Options& options, const OutputPattern& pattern,
                    host::PictureFrames& picture, FrameRun& run, std::string& messages) {
  std::array<std::uint8_t, host::ScreenBytes> frame;
  int code = ExitDone;
  for (std::int64_t number = run.First(); run.Next(number, frame, code); ++number) {
    std::string text;
    if (options.format == Format::Html) AppendHtmlStart(text, options.picture);
    AppendTextOf(options, text, frame, number, true);
    if (options.format == Format::Html) AppendHtmlEnd(text);
    std::string name = pattern.NameFor(static_cast<int>(number));
    if (int failed = WriteWholeOutput(name, text, picture, messages)) return failed;
  }
  return code;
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

int ExportPng(const Options& options, host::PictureFrames& picture, FrameRun& run,
              std::string& messages) {
  std::string reason;
  std::optional<OutputPattern> pattern = ParseOutputPattern(options.output, reason);
  if (!pattern) {
    AddMessage(messages, Shown(options.output), reason);
    return ExitBadRequest;
  }
  if (run.MoreThanOne() && !pattern->hasNumber) {
    AddMessage(messages, OutputLabel(options.output),
               "several PNG frames need an output name with %d in it (pic-%03d.png)");
    return ExitBadRequest;
  }
  std::string fontName;
  std::vector<PsfFont> fonts = FindFonts(options, fontName, messages);
  if (fonts.empty()) return ExitFileFailed;
  CellGlyphs glyphs(fonts, options.nine);
  std::array<bool, 256> used{};
  std::array<std::uint8_t, host::ScreenBytes> bytes;
  int code = ExitDone;
  for (std::int64_t frame = run.First(); run.Next(frame, bytes, code); ++frame) {
    for (std::size_t cell = 0; cell < host::ScreenBytes; cell += 2) used[bytes[cell]] = true;
    std::vector<std::uint8_t> pixels = DrawFrame(bytes, glyphs, options.ice);
    int width = glyphs.Width() * host::ScreenColumns, height = glyphs.Height() * host::ScreenRows;
    std::optional<std::string> png = EncodePng(pixels, width, height, reason);
    std::string name = pattern->NameFor(static_cast<int>(frame));
    if (!png) {
      AddMessage(messages, OutputLabel(name), reason);
      return ExitFileFailed;
    }
    if (int failed = WriteWholeOutput(name, *png, picture, messages)) return failed;
  }
  if (code != ExitDone) return code;
  int replaced = 0;
  for (int code = 0; code < 256; ++code) replaced += used[code] && glyphs.Replaced(code);
  if (replaced > 0)
    AddMessage(messages, Shown(fontName),
               std::to_string(replaced) + (replaced == 1 ? " character" : " characters") +
                   " not in the font, drawn as its replacement glyph");
  return ExitDone;
}

}  // namespace

int RunExport(const Options& options, std::string& messages) {
  host::PictureFrames picture;
  if (int error = picture.Open(options.picture)) {
    AddMessage(messages, Shown(options.picture), host::ErrorText(error));
    return ExitFileFailed;
  }
  FrameRun run(options, picture, messages);
  if (!run.Holds()) return ExitBadRequest;
  if (options.format == Format::Png) return ExportPng(options, picture, run, messages);
  // The pattern was checked with the command line; with a number in it, a file a frame.
  std::string reason;
  const OutputPattern pattern =
      ParseOutputPattern(options.output, reason).value_or(OutputPattern{});
  if (!pattern.hasNumber) return ExportText(options, pattern.before, picture, run, messages);
  return ExportTextFiles(options, pattern, picture, run, messages);
}

}  // namespace exporter
