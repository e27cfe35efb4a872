#include "exporter/options.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "exporter/output_names.h"
#include "pure/shown_names.h"

namespace exporter {
namespace {

enum class OptionId { Format, Output, Frame, Ice, Colours, Font, Nine, Help, Version };

struct OptionSpec {
  const char* name;
  char shortName;  // 0: long only
  bool takesValue;
  OptionId id;
};

constexpr OptionSpec Specs[] = {
    {"format", 'f', true, OptionId::Format}, {"output", 'o', true, OptionId::Output},
    {"frame", 'n', true, OptionId::Frame},   {"ice", 0, false, OptionId::Ice},
    {"colours", 0, true, OptionId::Colours}, {"colors", 0, true, OptionId::Colours},
    {"font", 0, true, OptionId::Font},       {"nine", 0, false, OptionId::Nine},
    {"help", 'h', false, OptionId::Help},    {"version", 0, false, OptionId::Version},
};

std::optional<int> ParseFrameNumber(std::string_view text) {
  if (text.empty() ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string Lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::optional<Format> ParseFormat(const std::string& text) {
  const std::string name = Lowered(text);
  if (name == "ansi") return Format::Ansi;
  if (name == "html") return Format::Html;
  if (name == "text") return Format::Text;
  if (name == "png") return Format::Png;
  return std::nullopt;
}

// The depth asked for; "auto" is the empty depth (the terminal's for standard output).
std::optional<ColourChoice> ParseColours(const std::string& text) {
  const std::string name = Lowered(text);
  if (name == "auto") return ColourChoice{};
  if (name == "24bit") return ColourChoice{host::ColourMode::TrueColour};
  if (name == "256") return ColourChoice{host::ColourMode::Palette256};
  if (name == "16") return ColourChoice{host::ColourMode::Ansi16};
  return std::nullopt;
}

std::string Quoted(const std::string& text) {
  return host::ShellQuoted(text, host::Quoting::Always);
}

// Where the options met so far go; `format` stays empty until -f is given.
struct Parser {
  CommandLine result;
  std::optional<Format> format;
  std::vector<std::string> operands;

  bool Fail(std::string error) {
    result.action = Action::Fail;
    result.error = std::move(error);
    return false;
  }

  // Applies one option; false when its value is wrong (the failure is recorded).
  bool Apply(const OptionSpec& spec, const std::string& shown, const std::string& value) {
    Options& options = result.options;
    switch (spec.id) {
      case OptionId::Format:
        format = ParseFormat(value);
        if (!format)
          return Fail(shown + ": unknown format " + Quoted(value) + " (ansi, html, text, png)");
        return true;
      case OptionId::Output: {
        if (value.empty()) return Fail(shown + ": an empty file name");
        std::string reason;
        if (value != "-" && !ParseOutputPattern(value, reason))
          return Fail(host::ShellQuoted(value) + ": " + reason);
        options.output = value == "-" ? std::string() : value;
        return true;
      }
      case OptionId::Frame:
        options.frames = ParseFrameRange(value);
        if (!options.frames)
          return Fail(shown + ": not a frame, a range or 'all': " + Quoted(value));
        return true;
      case OptionId::Colours: {
        auto colours = ParseColours(value);
        if (!colours)
          return Fail(shown + ": unknown colour depth " + Quoted(value) +
                      " (auto, 24bit, 256, 16)");
        options.colours = *colours;
        return true;
      }
      case OptionId::Font:
        if (value.empty()) return Fail(shown + ": an empty file name");
        options.font = value;
        return true;
      case OptionId::Ice:
        options.ice = true;
        return true;
      case OptionId::Nine:
        options.nine = true;
        return true;
      case OptionId::Help:
        if (result.action == Action::Export) result.action = Action::Help;
        return true;
      case OptionId::Version:
        if (result.action == Action::Export) result.action = Action::Version;
        return true;
    }
    return true;
  }

  // A "--name[=value]" argument; `next` is the following argument, taken as the value if needed.
  bool LongOption(const std::string& argument, const std::string* next, bool& usedNext) {
    std::string body = argument.substr(2);
    std::size_t equals = body.find('=');
    std::string name = body.substr(0, equals);
    const OptionSpec* found = nullptr;
    for (const OptionSpec& spec : Specs) {
      if (name == spec.name) {
        found = &spec;
        break;
      }
      if (std::string_view(spec.name).starts_with(name)) {
        // "colo" names both spellings of one option; anything else twice is ambiguous.
        if (found && found->id != spec.id)
          return Fail("option " + Quoted("--" + name) + " is ambiguous");
        found = &spec;
      }
    }
    if (!found)
      return Fail("unknown option " + Quoted("--" + name) + " (see lumapix-export --help)");
    std::string shown = std::string("--") + found->name;
    if (!found->takesValue) {
      if (equals != std::string::npos) return Fail(shown + ": takes no value");
      return Apply(*found, shown, "");
    }
    if (equals != std::string::npos) return Apply(*found, shown, body.substr(equals + 1));
    if (!next) return Fail(shown + ": needs a value");
    usedNext = true;
    return Apply(*found, shown, *next);
  }

  // A "-abc" argument: flags bundled, the first option that takes a value takes the rest.
  bool ShortOptions(const std::string& argument, const std::string* next, bool& usedNext) {
    for (std::size_t i = 1; i < argument.size(); ++i) {
      const OptionSpec* found = nullptr;
      for (const OptionSpec& spec : Specs)
        if (spec.shortName != 0 && spec.shortName == argument[i]) found = &spec;
      std::string shown = std::string("-") + argument[i];
      if (!found) return Fail("unknown option " + Quoted(shown) + " (see lumapix-export --help)");
      if (!found->takesValue) {
        if (!Apply(*found, shown, "")) return false;
        continue;
      }
      if (i + 1 < argument.size()) return Apply(*found, shown, argument.substr(i + 1));
      if (!next) return Fail(shown + ": needs a value");
      usedNext = true;
      return Apply(*found, shown, *next);
    }
    return true;
  }

  bool Finish() {
    if (result.action != Action::Export) return true;
    if (operands.empty()) return Fail("no picture file given");
    if (operands.size() > 1)
      return Fail("one picture file only, not " + Quoted(operands[1]) + " too");
    Options& options = result.options;
    options.picture = operands[0];
    options.formatGiven = format.has_value();
    if (format)
      options.format = *format;
    else
      options.format = FormatFromName(options.output).value_or(Format::Ansi);
    return true;
  }
};

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  Parser parser;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const std::string* next = i + 1 < arguments.size() ? &arguments[i + 1] : nullptr;
    bool usedNext = false;
    bool ok = true;
    if (optionsEnded || argument == "-" || !argument.starts_with("-"))
      parser.operands.push_back(argument);
    else if (argument == "--")
      optionsEnded = true;
    else if (argument.starts_with("--"))
      ok = parser.LongOption(argument, next, usedNext);
    else
      ok = parser.ShortOptions(argument, next, usedNext);
    if (!ok) return parser.result;
    if (usedNext) ++i;
  }
  parser.Finish();
  return parser.result;
}

std::optional<FrameRange> ParseFrameRange(const std::string& text) {
  if (text == "all") return FrameRange{0, std::nullopt};
  std::size_t dash = text.find('-');
  if (dash == std::string::npos) {
    auto frame = ParseFrameNumber(text);
    if (!frame) return std::nullopt;
    return FrameRange{*frame, *frame};
  }
  auto first = ParseFrameNumber(std::string_view(text).substr(0, dash));
  auto last = ParseFrameNumber(std::string_view(text).substr(dash + 1));
  if (!first || !last || *last < *first) return std::nullopt;
  return FrameRange{*first, *last};
}

std::optional<Format> FormatFromName(const std::string& name) {
  std::size_t slash = name.rfind('/');
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::nullopt;
  const std::string extension = Lowered(name.substr(dot + 1));
  if (extension == "png") return Format::Png;
  if (extension == "html" || extension == "htm") return Format::Html;
  if (extension == "txt") return Format::Text;
  if (extension == "ans") return Format::Ansi;
  return std::nullopt;
}

FrameRange DefaultFrames(Format format) {
  if (format == Format::Png) return FrameRange{0, 0};
  return FrameRange{0, std::nullopt};
}

std::string HelpText() {
  return "Usage: lumapix-export [OPTION]... PICTURE\n"
         "Write the frames of a PC colour screen picture as ANSI text, HTML, plain text or PNG.\n"
         "PICTURE '-' is standard input.\n"
         "\n"
         "  -f, --format=FORMAT   ansi, html, text or png; by default from the output's\n"
         "                        extension (.ans .html .htm .txt .png), else ansi\n"
         "  -o, --output=FILE     write to FILE ('-': standard output); a name with %d or\n"
         "                        %0Nd in it (pic-%03d.png) gives a file a frame, %% is a %\n"
         "  -n, --frame=FRAMES    N, A-B or all, counted from 0 (default: 0 for PNG,\n"
         "                        all for the text formats)\n"
         "      --ice             bit 7 of the attribute is a bright background, not blink\n"
         "      --colours=DEPTH   ANSI colours: auto (default: what the terminal shows, as\n"
         "                        the viewer decides it, on standard output; 24bit in a\n"
         "                        file; no colour where NO_COLOR is set), 24bit, 256 or 16\n"
         "      --font=FILE       PNG: a PSF 1 or PSF 2 console font, gzipped or not\n"
         "                        (default: a VGA font from /usr/share/consolefonts or\n"
         "                        /usr/share/kbd/consolefonts)\n"
         "      --nine            PNG: 9-pixel-wide cells, as the VGA drew them\n"
         "  -h, --help            show this help and exit\n"
         "      --version         show the version and exit\n"
         "\n"
         "Several frames of text are separated by an empty line. Format names and\n"
         "extensions are matched in any case.\n"
         "\n"
         "Exit status: 0 done, 1 a bad command line or a frame the picture lacks,\n"
         "2 a file that cannot be read or written.\n";
}

}  // namespace exporter
