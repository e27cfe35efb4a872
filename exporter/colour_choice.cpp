/*
 * Settles colour depth and attributes for ANSI text, and may turn the format into plain text.
 * SettleColours takes the first case that applies and returns, so the order of its tests is the
 * order of precedence.
 */
#include "exporter/colour_choice.h"

#include "pure/shown_names.h"

namespace exporter {
namespace {

// A terminal that takes text and no attribute at all: no colour, no bold, underline, reverse
// or blink.
bool ShowsNoAttribute(const host::DetectedTerminal& profile) {
  // Monochrome alone is not enough: a terminal without colour that has bold still gets ANSI.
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
  // Reached only for ANSI on standard output, so the callback must be set there and is not run for
  // files or forced colours.
  const host::DetectedTerminal profile = sources.terminal();
  if (ShowsNoAttribute(profile)) {
    options.format = Format::Text;
    return;
  }
  options.ansiColours = profile.colours;
  options.ansiCaps = profile.caps;
}

std::string TerminalRefusal(const Options& options,
                            const std::function<bool(const std::string&)>& isTerminal) {
  // The format is tested first, so `isTerminal` is asked for PNG only.
  if (options.format != Format::Png || !isTerminal(options.output)) return {};
  const std::string name =
      options.output.empty() ? "standard output" : host::ShellQuoted(options.output);
  return name + ": is a terminal; PNG is binary: give -o FILE.png";
}

}  // namespace exporter
