#include "exporter/colour_choice.h"

#include "pure/shown_names.h"

namespace exporter {
namespace {

// A terminal that takes text and no attribute at all: no colour, no bold, underline, reverse
// or blink.
bool ShowsNoAttribute(const host::DetectedTerminal& profile) {
  const host::TerminalFeatures& caps = profile.caps;
  return profile.colours == host::ColourMode::Monochrome && !caps.bold && !caps.underline &&
         !caps.reverse && !caps.blink;
}

}  // namespace

void SettleColours(Options& options, const ColourSources& sources) {
  options.ansiCaps = host::TerminalFeatures{};
  if (options.colours.forced) {
    options.ansiColours = *options.colours.forced;
    return;
  }
  options.ansiColours = host::ColourMode::TrueColour;
  if (options.format != Format::Ansi || !options.output.empty()) return;
  if (sources.noColour && !options.formatGiven) {
    options.format = Format::Text;
    return;
  }
  const host::DetectedTerminal profile = sources.terminal();
  if (ShowsNoAttribute(profile)) {
    options.format = Format::Text;
    return;
  }
  options.ansiColours = profile.colours;
  options.ansiCaps = profile.caps;
}

std::string TerminalRefusal(const Options& options, const std::string& output,
                            const std::function<bool(const std::string&)>& isTerminal) {
  if (!IsBinaryFormat(options.format) || !isTerminal(output)) return {};
  const std::string name = output.empty() ? "standard output" : host::ShellQuoted(output);
  if (options.format == Format::ArtAnsi)
    return name + ": is a terminal; the art tools' ANSI is CP437: give -o FILE.ans";
  std::string format = FormatName(options.format), extension = format;
  for (char& c : format) c = static_cast<char>(c - 'a' + 'A');
  if (options.format == Format::Apng) extension = "png";
  return name + ": is a terminal; " + format + " is binary: give -o FILE." + extension;
}

}  // namespace exporter
