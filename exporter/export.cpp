#include "exporter/export.h"

#include <vector>

#include "exporter/cell_images.h"
#include "exporter/html_writer.h"
#include "exporter/output_names.h"
#include "exporter/png_encoder.h"
#include "exporter/psf_font.h"
#include "exporter/text_writers.h"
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

// `name` is shown quoted where it needs to be, its control bytes escaped.
void AddMessage(std::string& messages, const std::string& name, const std::string& reason) {
  messages += "lumapix-export: " + (name.empty() ? std::string() : name + ": ") + reason + "\n";
}

std::string Shown(const std::string& name) {
  return host::ShellQuoted(name);
}

std::string OutputLabel(const std::string& name) {
  return name.empty() ? "standard output" : Shown(name);
}

struct Picture {
  std::vector<std::uint8_t> bytes;
  int FrameCount() const { return static_cast<int>(bytes.size() / host::ScreenBytes); }
  FrameBytes Frame(int number) const {
    return FrameBytes(bytes.data() + static_cast<std::size_t>(number) * host::ScreenBytes,
                      host::ScreenBytes);
  }
};

// The frames to write, first to last; empty with a message when the picture lacks one.
std::optional<std::pair<int, int>> ChooseFrames(const Options& options, const Picture& picture,
                                                std::string& messages) {
  FrameRange range = options.frames.value_or(DefaultFrames(options.format));
  int count = picture.FrameCount();
  if (count == 0) {
    AddMessage(messages, Shown(options.picture), "holds no whole frame of 4000 bytes");
    return std::nullopt;
  }
  int last = range.last.value_or(count - 1);
  int missing = range.first >= count ? range.first : last;
  if (missing >= count) {
    AddMessage(
        messages, Shown(options.picture),
        "no frame " + std::to_string(missing) + " (frames 0 to " + std::to_string(count - 1) + ")");
    return std::nullopt;
  }
  return std::pair{range.first, last};
}

// Writes the text formats through one output named `name`, a piece at a time.
int ExportText(const Options& options, const std::string& name, const Picture& picture, int first,
               int last, std::string& messages) {
  host::OutputFile output;
  auto failed = [&](int error) {
    AddMessage(messages, OutputLabel(name), host::ErrorText(error));
    return ExitFileFailed;
  };
  if (int error = output.Open(name)) return failed(error);
  std::string text;
  if (options.format == Format::Html) AppendHtmlStart(text, options.picture);
  for (int frame = first; frame <= last; ++frame) {
    if (options.format == Format::Html) {
      AppendHtmlFrame(text, picture.Frame(frame), frame, options.ice);
    } else {
      if (frame > first) text += FrameSeparator;
      if (options.format == Format::Ansi)
        AppendAnsiFrame(text, picture.Frame(frame),
                        {options.ansiColours, options.ansiCaps, options.ice});
      else
        AppendTextFrame(text, picture.Frame(frame));
    }
    if (text.size() >= WriteChunk) {
      if (int error = output.Write(text)) return failed(error);
      text.clear();
    }
  }
  if (options.format == Format::Html) AppendHtmlEnd(text);
  if (int error = output.Write(text)) return failed(error);
  if (int error = output.Commit()) return failed(error);
  return ExitDone;
}

std::optional<PsfFont> ReadFont(const std::string& name, std::string& messages) {
  std::vector<std::uint8_t> bytes;
  if (int error = host::ReadWholeFile(name, bytes)) {
    AddMessage(messages, Shown(name), host::ErrorText(error));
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
      if (host::ReadWholeFile(path, bytes) != 0) continue;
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

int ExportPng(const Options& options, const Picture& picture, int first, int last,
              std::string& messages) {
  std::string reason;
  std::optional<OutputPattern> pattern = ParseOutputPattern(options.output, reason);
  if (!pattern) {
    AddMessage(messages, Shown(options.output), reason);
    return ExitBadRequest;
  }
  if (last > first && !pattern->hasNumber) {
    AddMessage(messages, OutputLabel(options.output),
               "several PNG frames need an output name with %d in it (pic-%03d.png)");
    return ExitBadRequest;
  }
  std::string fontName;
  std::vector<PsfFont> fonts = FindFonts(options, fontName, messages);
  if (fonts.empty()) return ExitFileFailed;
  CellGlyphs glyphs(fonts, options.nine);
  std::array<bool, 256> used{};
  for (int frame = first; frame <= last; ++frame) {
    FrameBytes bytes = picture.Frame(frame);
    for (std::size_t cell = 0; cell < host::ScreenBytes; cell += 2) used[bytes[cell]] = true;
    std::vector<std::uint8_t> pixels = DrawFrame(bytes, glyphs, options.ice);
    int width = glyphs.Width() * host::ScreenColumns, height = glyphs.Height() * host::ScreenRows;
    std::optional<std::string> png = EncodePng(pixels, width, height, reason);
    std::string name = pattern->NameFor(frame);
    if (!png) {
      AddMessage(messages, OutputLabel(name), reason);
      return ExitFileFailed;
    }
    host::OutputFile output;
    int error = output.Open(name);
    if (error == 0) error = output.Write(*png);
    if (error == 0) error = output.Commit();
    if (error != 0) {
      AddMessage(messages, OutputLabel(name), host::ErrorText(error));
      return ExitFileFailed;
    }
  }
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
  Picture picture;
  if (int error = host::ReadWholeFile(options.picture, picture.bytes)) {
    AddMessage(messages, Shown(options.picture), host::ErrorText(error));
    return ExitFileFailed;
  }
  auto frames = ChooseFrames(options, picture, messages);
  if (!frames) return ExitBadRequest;
  if (options.format == Format::Png)
    return ExportPng(options, picture, frames->first, frames->second, messages);
  // The pattern was checked with the command line; with a number in it, a file a frame.
  std::string reason;
  const OutputPattern pattern =
      ParseOutputPattern(options.output, reason).value_or(OutputPattern{});
  if (!pattern.hasNumber)
    return ExportText(options, pattern.before, picture, frames->first, frames->second, messages);
  for (int frame = frames->first; frame <= frames->second; ++frame)
    if (int code = ExportText(options, pattern.NameFor(frame), picture, frame, frame, messages))
      return code;
  return ExitDone;
}

}  // namespace exporter
