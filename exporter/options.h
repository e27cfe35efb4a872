#pragma once
// The exporter's command line: GNU-style options and one picture operand, parsed without I/O.
#include <optional>
#include <string>
#include <vector>

#include "pure/render_target.h"

namespace exporter {

enum class Format { Ansi, Html, Text, Png };

// Frames counted from 0; `last` empty means "to the last frame of the file".
struct FrameRange {
  int first = 0;
  std::optional<int> last = 0;
  bool operator==(const FrameRange&) const = default;
};

// What --colours asks for: a depth forced, or auto (empty): the terminal's own on standard
// output, 24-bit in a file.
struct ColourChoice {
  std::optional<host::ColourMode> forced;
  bool operator==(const ColourChoice&) const = default;
};

struct Options {
  std::string picture;  // "-" is standard input
  std::string output;   // empty (or "-" given): standard output
  Format format = Format::Ansi;
  bool formatGiven = false;          // by -f, not by the output's extension
  std::optional<FrameRange> frames;  // empty: the format's default
  bool ice = false;                  // bit 7 is a bright background, not blink
  ColourChoice colours;
  // What ANSI text is made with, settled from `colours` before the export (SettleColours): the
  // depth, and what the terminal has beyond colours for 8 colours or none.
  host::ColourMode ansiColours = host::ColourMode::TrueColour;
  host::TerminalFeatures ansiCaps;
  std::string font;   // empty: the default search
  bool nine = false;  // 9-pixel cells
};

enum class Action { Export, Help, Version, Fail };

struct CommandLine {
  Action action = Action::Export;
  Options options;
  std::string error;  // for Fail: the one line after "lumapix-export: "
};

// Parses argv[1..]: long options by name or unambiguous prefix ("--format=png", "--format png"),
// short options alone or bundled ("-f png", "-fpng", "-n2"), "--" ends the options and "-" is
// an operand. Format names and depths match in any case; an output name's pattern is checked
// here (ParseOutputPattern). Every piece of the command line in a message is quoted.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// "N", "A-B" or "all"; empty when `text` is none of them.
std::optional<FrameRange> ParseFrameRange(const std::string& text);

// The format an output name asks for by its extension (.png .html .htm .txt .ans, any case).
std::optional<Format> FormatFromName(const std::string& name);

// The frames exported when none are asked for: the first for PNG, all for the text formats.
FrameRange DefaultFrames(Format format);

// The text of --help.
std::string HelpText();

}  // namespace exporter
