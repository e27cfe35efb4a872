/*
 * Turns the argument list into a CommandLine. ParseCommandLine walks the arguments once and gives
 * each to a Parser, which keeps it as an operand or finds it in KnownOptions and passes it to
 * Apply. Apply writes straight into the result's Options, except for the format and the animate
 * flag: these wait in the Parser until Finish, because they depend on the output name and on each
 * other, whatever their order on the line. The first failure ends the walk, with its message in
 * the result. The functions at the end answer questions about a Format: its name, its extension,
 * its default frames.
 */
#include "exporter/options.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "exporter/animation_frames.h"
#include "exporter/art_ansi_writer.h"
#include "exporter/output_names.h"
#include "exporter/pixel_scale.h"
#include "pure/shown_names.h"

namespace exporter {
namespace {

// What Apply switches on. Two spellings may share one id, as "colours" and "colors" do, and that
// is what keeps their common prefixes from being ambiguous.
enum class OptionId {
  Format,
  Output,
  Frame,
  Ice,
  Colours,
  Font,
  Nine,
  Animate,
  Scale,
  Aspect,
  Delay,
  Title,
  Author,
  Group,
  Help,
  Version
};

// An option the command line knows: its names, whether it takes a value, what it sets.
struct KnownOption {
  const char* name;
  char shortName;  // 0: long only
  bool takesValue;
  OptionId id;
};

// A new entry needs a case in Apply, and its name can make a prefix ambiguous that worked before:
// "--fo" already fits both format and font. Short names must differ, since ShortOptions keeps the
// last match.
constexpr KnownOption KnownOptions[] = {
    {"format", 'f', true, OptionId::Format},  {"output", 'o', true, OptionId::Output},
    {"frame", 'n', true, OptionId::Frame},    {"ice", 0, false, OptionId::Ice},
    {"colours", 0, true, OptionId::Colours},  {"colors", 0, true, OptionId::Colours},
    {"font", 0, true, OptionId::Font},        {"nine", 0, false, OptionId::Nine},
    {"animate", 0, false, OptionId::Animate}, {"scale", 0, true, OptionId::Scale},
    {"aspect", 0, false, OptionId::Aspect},   {"delay", 0, true, OptionId::Delay},
    {"title", 0, true, OptionId::Title},      {"author", 0, true, OptionId::Author},
    {"group", 0, true, OptionId::Group},      {"help", 'h', false, OptionId::Help},
    {"version", 0, false, OptionId::Version},
};

struct FormatNaming {
  const char* name;
  Format format;
};

// Every name -f takes; the first of a format is the one messages use.
constexpr FormatNaming FormatNames[] = {
    {"ansi", Format::Ansi}, {"artansi", Format::ArtAnsi}, {"cp437", Format::ArtAnsi},
    {"html", Format::Html}, {"text", Format::Text},       {"png", Format::Png},
    {"apng", Format::Apng}, {"gif", Format::Gif},         {"bin", Format::Bin},
};

// Written by hand for the unknown-format message, so a new format goes here as well as into
// FormatNames. The alias cp437 is not listed.
constexpr const char* FormatList = "ansi, artansi, html, text, png, apng, gif, bin";

// Accepts digits only, so "+1", "-1" and " 1" are all refused and "007" is 7. Also the base of
// ParseNumberIn and ParseFrameRange.
std::optional<int> ParseFrameNumber(std::string_view text) {
  if (text.empty() ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  int value = 0;
  // from_chars takes an explicit end, so a view into the middle of a longer string works without a
  // terminator. A number too large for int comes back as an error and so as empty, not as a
  // wrapped value.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string Lowered(std::string text) {
  // tolower is undefined for negative values other than EOF, which bytes above 127 would be where
  // char is signed; hence the cast first.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::optional<Format> ParseFormat(const std::string& text) {
  const std::string name = Lowered(text);
  for (const FormatNaming& naming : FormatNames)
    if (name == naming.name) return naming.format;
  return std::nullopt;
}

// A whole number from `least` to `most`, digits only.
std::optional<int> ParseNumberIn(const std::string& text, int least, int most) {
  // Overflow is already refused here, so the range test sees the number as typed. For a range of 1
  // to 8, "0" and "9" both end as empty.
  std::optional<int> value = ParseFrameNumber(text);
  if (!value || *value < least || *value > most) return std::nullopt;
  return value;
}

// The depth asked for; "auto" is the empty depth (the terminal's for standard output).
std::optional<ColourChoice> ParseColours(const std::string& text) {
  const std::string name = Lowered(text);
  // An optional that holds an empty choice: the caller can tell "auto" from an unknown depth,
  // which is no choice at all.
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
  // Returned as it stands after a failure, so options applied before the bad one are still set in
  // it.
  CommandLine result;
  std::optional<Format> format;
  // Held back until Finish, so that --animate works both before and after -f or -o.
  bool animate = false;
  std::vector<std::string> operands;

  // Returns false so that a caller can record the failure and stop in one statement. It replaces
  // an action set earlier: "--help --bogus" ends as Fail, not as Help.
  bool Fail(std::string error) {
    result.action = Action::Fail;
    result.error = std::move(error);
    return false;
  }

  // Applies one option; false when its value is wrong (the failure is recorded).
  // A SAUCE text: any bytes, at most `most` characters.
  bool SauceField(std::string& field, const std::string& shown, const std::string& value,
                  std::size_t most) {
    std::size_t length = SauceLength(value);
    if (length > most)
      return Fail(shown + ": at most " + std::to_string(most) +
                  " characters (SAUCE's limit), not " + std::to_string(length));
    // Reached only when the length fits, so a text that is too long leaves the field alone; a
    // repeated option replaces the earlier text.
    field = value;
    return true;
  }

  // `shown` is the option as messages name it and `value` is empty for a flag. When an option with
  // a value is repeated, the last one wins.
  bool Apply(const KnownOption& known, const std::string& shown, const std::string& value) {
    Options& options = result.options;
    switch (known.id) {
      case OptionId::Format:
        format = ParseFormat(value);
        if (!format)
          return Fail(shown + ": unknown format " + Quoted(value) + " (" + FormatList + ")");
        return true;
      case OptionId::Output: {
        if (value.empty()) return Fail(shown + ": an empty file name");
        std::string reason;
        // Parsed only for its errors: the pattern is dropped and the raw name kept, since no
        // picture's name is given here for "%f". "-" skips the test because it is not a file name.
        if (value != "-" && !ParseOutputPattern(value, reason))
          return Fail(host::ShellQuoted(value) + ": " + reason);
        // Standard output has one form in Options, the empty name, so "-o -" also undoes an
        // earlier -o.
        options.output = value == "-" ? std::string() : value;
        return true;
      }
      case OptionId::Frame:
        // Only the form is checked; whether the picture has these frames cannot be known from the
        // command line.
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
        // An empty font in Options means the default search, so "--font=" would otherwise pass
        // silently for no option at all.
        if (value.empty()) return Fail(shown + ": an empty file name");
        options.font = value;
        return true;
      case OptionId::Ice:
        options.ice = true;
        return true;
      case OptionId::Nine:
        options.nine = true;
        return true;
      case OptionId::Animate:
        animate = true;
        return true;
      case OptionId::Aspect:
        options.aspect = true;
        return true;
      case OptionId::Scale: {
        std::optional<int> factor = ParseNumberIn(value, 1, MaxScaleFactor);
        if (!factor)
          return Fail(shown + ": a whole number from 1 to " + std::to_string(MaxScaleFactor) +
                      ", not " + Quoted(value));
        options.scale = *factor;
        return true;
      }
      case OptionId::Delay: {
        std::optional<int> delay = ParseNumberIn(value, 1, MaxFrameDelayMs);
        if (!delay)
          return Fail(shown + ": milliseconds from 1 to " + std::to_string(MaxFrameDelayMs) +
                      ", not " + Quoted(value));
        options.delayMs = *delay;
        return true;
      }
      case OptionId::Title:
        return SauceField(options.title, shown, value, MaxTitle);
      case OptionId::Author:
        return SauceField(options.author, shown, value, MaxAuthor);
      case OptionId::Group:
        return SauceField(options.group, shown, value, MaxGroup);
      case OptionId::Help:
        // The first of --help and --version wins, as the action has then left Export. The walk
        // goes on, so a bad option after it is still reported.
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
    // Only the first "=" splits, so "--title=a=b" gives the value "a=b". Without one, `equals` is
    // npos and the name below is the whole body.
    std::size_t equals = body.find('=');
    std::string name = body.substr(0, equals);
    const KnownOption* found = nullptr;
    bool ambiguous = false;
    // An exact name ends the search and clears any ambiguity met on the way, so a name that begins
    // another one stays usable. Otherwise each prefix match is compared with the one before it:
    // "--f" meets format, then frame, and is ambiguous from there on.
    for (const KnownOption& known : KnownOptions) {
      if (name == known.name) {
        found = &known;
        ambiguous = false;
        break;
      }
      if (std::string_view(known.name).starts_with(name)) {
        // "colo" names both spellings of one option; anything else twice is ambiguous.
        if (found && found->id != known.id) ambiguous = true;
        found = &known;
      }
    }
    if (ambiguous) return Fail("option " + Quoted("--" + name) + " is ambiguous");
    if (!found)
      return Fail("unknown option " + Quoted("--" + name) + " (see lumapix-export --help)");
    // Messages give the full name even when a prefix was typed: "--sc=0" is reported as "--scale".
    std::string shown = std::string("--") + found->name;
    if (!found->takesValue) {
      // The sign itself is refused, even with nothing after it, so "--ice=" fails as "--ice=1"
      // does.
      if (equals != std::string::npos) return Fail(shown + ": takes no value");
      return Apply(*found, shown, "");
    }
    // An "=" with nothing after it is an empty value, not a missing one, so the next argument is
    // left alone.
    if (equals != std::string::npos) return Apply(*found, shown, body.substr(equals + 1));
    if (!next) return Fail(shown + ": needs a value");
    // Tells ParseCommandLine to step over the next argument. It is taken whatever it looks like:
    // "--title --ice" sets the title to "--ice".
    usedNext = true;
    return Apply(*found, shown, *next);
  }

  // A "-abc" argument: flags bundled, the first option that takes a value takes the rest.
  bool ShortOptions(const std::string& argument, const std::string* next, bool& usedNext) {
    // Starts after the dash; a lone "-" is an operand and does not come here. "-hfpng" applies h,
    // then gives f the value "png", while "-fh" gives f the value "h" and fails.
    for (std::size_t i = 1; i < argument.size(); ++i) {
      const KnownOption* found = nullptr;
      for (const KnownOption& known : KnownOptions)
        if (known.shortName != 0 && known.shortName == argument[i]) found = &known;
      std::string shown = std::string("-") + argument[i];
      if (!found) return Fail("unknown option " + Quoted(shown) + " (see lumapix-export --help)");
      if (!found->takesValue) {
        if (!Apply(*found, shown, "")) return false;
        continue;
      }
      // "=" has no meaning in the short form: "-f=png" asks for the format "=png", which is
      // unknown.
      if (i + 1 < argument.size()) return Apply(*found, shown, argument.substr(i + 1));
      if (!next) return Fail(shown + ": needs a value");
      usedNext = true;
      return Apply(*found, shown, *next);
    }
    return true;
  }

  // Runs after the last argument, when everything the format depends on is known. Help and version
  // leave at once, so they need no picture.
  bool Finish() {
    if (result.action != Action::Export) return true;
    if (operands.empty()) return Fail("no picture file given");
    Options& options = result.options;
    options.pictures = operands;
    options.formatGiven = format.has_value();
    // -f wins over the extension. Without it, standard output's empty name and an unknown
    // extension both fall back to ANSI.
    if (format)
      options.format = *format;
    else
      options.format = FormatFromName(options.output).value_or(Format::Ansi);
    if (animate) {
      // Must come before the test below, which Png itself would not pass. So "--animate -o a.png"
      // becomes an animated PNG, GIF stays as it is, and "--animate" with neither -f nor -o fails,
      // its format being ANSI.
      if (options.format == Format::Png) options.format = Format::Apng;
      if (options.format != Format::Apng && options.format != Format::Gif)
        return Fail(std::string("--animate: for PNG, not ") + FormatName(options.format));
    }
    return true;
  }
};

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  Parser parser;
  // Set by the first "--"; after it "-f" is a picture's name, and so is a second "--".
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const std::string* next = i + 1 < arguments.size() ? &arguments[i + 1] : nullptr;
    bool usedNext = false;
    bool ok = true;
    // The order of the tests matters: "-" is an operand although it starts with a dash, and "--"
    // must be caught before the prefix test that it would also pass, or LongOption would get an
    // empty name, which is a prefix of every option.
    if (optionsEnded || argument == "-" || !argument.starts_with("-"))
      parser.operands.push_back(argument);
    else if (argument == "--")
      optionsEnded = true;
    else if (argument.starts_with("--"))
      ok = parser.LongOption(argument, next, usedNext);
    else
      ok = parser.ShortOptions(argument, next, usedNext);
    if (!ok) return parser.result;
    // Without this step the value would be read again as an option or a picture.
    if (usedNext) ++i;
  }
  // The result of the call can be ignored, because a failure is already recorded in the parser's
  // result.
  parser.Finish();
  return parser.result;
}

std::optional<FrameRange> ParseFrameRange(const std::string& text) {
  if (text == "all") return FrameRange{0, std::nullopt};
  // The first dash splits the text and both sides must be plain numbers. "-3" and "5-" have an
  // empty side and "1-2-3" leaves "2-3" on the right, so all three are refused.
  std::size_t dash = text.find('-');
  if (dash == std::string::npos) {
    auto frame = ParseFrameNumber(text);
    if (!frame) return std::nullopt;
    return FrameRange{*frame, *frame};
  }
  auto first = ParseFrameNumber(std::string_view(text).substr(0, dash));
  auto last = ParseFrameNumber(std::string_view(text).substr(dash + 1));
  // A backward range such as "4-2" is refused, not swapped; "3-3" is the same as "3".
  if (!first || !last || *last < *first) return std::nullopt;
  return FrameRange{*first, *last};
}

std::optional<Format> FormatFromName(const std::string& name) {
  std::size_t slash = name.rfind('/');
  std::size_t dot = name.rfind('.');
  // A dot before the last slash belongs to a directory, so "a.d/pic" has no extension. The name
  // may still hold conversions, as in "pic-%03d.png", since only what follows the last dot counts.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::nullopt;
  const std::string extension = Lowered(name.substr(dot + 1));
  if (extension == "png") return Format::Png;
  if (extension == "apng") return Format::Apng;
  if (extension == "gif") return Format::Gif;
  if (extension == "html" || extension == "htm") return Format::Html;
  if (extension == "txt") return Format::Text;
  if (extension == "ans") return Format::ArtAnsi;
  if (extension == "bin") return Format::Bin;
  return std::nullopt;
}

// Only plain PNG stops at frame 0; an empty `last` runs to the end of the picture's frames.
FrameRange DefaultFrames(Format format) {
  if (format == Format::Png) return FrameRange{0, 0};
  return FrameRange{0, std::nullopt};
}

bool IsBinaryFormat(Format format) {
  // No default label, so a compiler can warn about a format that is not listed. ArtAnsi counts as
  // binary because its CP437 bytes are not the UTF-8 a terminal expects.
  switch (format) {
    case Format::Ansi:
    case Format::Html:
    case Format::Text:
      return false;
    case Format::ArtAnsi:
    case Format::Png:
    case Format::Apng:
    case Format::Gif:
    case Format::Bin:
      return true;
  }
  return true;
}

const char* FormatName(Format format) {
  for (const FormatNaming& naming : FormatNames)
    if (naming.format == format) return naming.name;
  // Reached only for a format that has no entry in FormatNames.
  return "?";
}

std::string HelpText() {
  // Plain text, not a printf format: "%%" is meant to show as two signs. The limits in it (8,
  // 65535, 35, 20) are typed out, so they must be changed together with the constants that Apply
  // checks.
  return "Usage: lumapix-export [OPTION]... PICTURE...\n"
         "Write the frames of PC colour screen pictures as ANSI text, HTML, plain text,\n"
         "PNG, animated PNG, GIF, BIN or the art tools' ANSI.\n"
         "PICTURE '-' is standard input.\n"
         "\n"
         "  -f, --format=FORMAT   ansi (UTF-8 for terminals), artansi (the art tools' CP437\n"
         "                        with SAUCE, also cp437), html, text, png, apng, gif or\n"
         "                        bin; by default from the output's extension (.ans is\n"
         "                        artansi; .bin .gif .png .apng .html .htm .txt), else ansi\n"
         "  -o, --output=FILE     write to FILE ('-': standard output); %d or %0Nd in it\n"
         "                        (pic-%03d.png) gives a file a frame, %f the picture's\n"
         "                        name without its directories and extension, %% is a %\n"
         "  -n, --frame=FRAMES    N, A-B or all, counted from 0 (default: 0 for PNG,\n"
         "                        all for the others)\n"
         "      --ice             bit 7 of the attribute is a bright background, not blink\n"
         "      --colours=DEPTH   ANSI colours: auto (default: what the terminal shows, as\n"
         "                        the viewer decides it, on standard output; 24bit in a\n"
         "                        file; no colour where NO_COLOR is set), 24bit, 256 or 16\n"
         "      --font=FILE       PNG and GIF: a PSF 1 or PSF 2 console font, gzipped or\n"
         "                        not (default: a VGA font from /usr/share/consolefonts or\n"
         "                        /usr/share/kbd/consolefonts)\n"
         "      --nine            PNG and GIF: 9-pixel-wide cells, as the VGA drew them;\n"
         "                        artansi: 9-pixel letter spacing in SAUCE\n"
         "      --animate         PNG: an animated PNG of the frames and their blinking\n"
         "      --delay=MS        animations: a frame's time, 1 to 65535 ms (default: one\n"
         "                        blink cycle, 3200/7 ms)\n"
         "      --scale=N         PNG, APNG and GIF: every pixel an NxN block, 1 to 8\n"
         "      --aspect          PNG, APNG and GIF: the CRT's 4:3 (400 lines to 480)\n"
         "      --title=TEXT      artansi: SAUCE's title (at most 35 characters)\n"
         "      --author=TEXT     artansi: SAUCE's author (at most 20 characters)\n"
         "      --group=TEXT      artansi: SAUCE's group (at most 20 characters)\n"
         "  -h, --help            show this help and exit\n"
         "      --version         show the version and exit\n"
         "\n"
         "Several frames of text are separated by an empty line. Format names and\n"
         "extensions are matched in any case. Binary and CP437 formats are not written\n"
         "to a terminal.\n"
         "\n"
         "Exit status: the highest of the pictures': 0 done, 1 a bad command line or a\n"
         "frame the picture lacks, 2 a file that cannot be read or written.\n";
}

}  // namespace exporter
