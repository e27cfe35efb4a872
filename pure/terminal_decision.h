#pragma once
// What a terminal can show, decided from its name, the emulator's own variables and its terminfo
// entry. No question is ever sent to the terminal: its answer could arrive after the program
// ended and land in the shell.
#include <optional>
#include <string>

#include "pure/render_target.h"
#include "pure/terminfo.h"

namespace host {

// The environment variables that say which terminal this is; nullopt where one is unset.
struct TerminalEnvironment {
  std::optional<std::string> term;          // TERM
  std::optional<std::string> colorTerm;     // COLORTERM: "truecolor" or "24bit" from emulators
  std::optional<std::string> xtermVersion;  // XTERM_VERSION: set by xterm for its children
  std::optional<std::string> vteVersion;    // VTE_VERSION: set by VTE terminals ("6003")
  TerminfoPlaces places;                    // where the terminfo entry is looked for
};

struct DetectedTerminal {
  ColourMode colours = ColourMode::Ansi16;
  TerminalFeatures caps;
  bool operator==(const DetectedTerminal&) const = default;
};

// Reads TERM, COLORTERM, XTERM_VERSION, VTE_VERSION, TERMINFO, HOME and TERMINFO_DIRS from an
// environment block of "NAME=value" entries ending with nullptr.
TerminalEnvironment ReadTerminalEnvironment(const char* const* environment);

// TERM unset, empty or "dumb": a terminal that takes text and nothing else, whatever entry a
// database may hold for it.
bool NamesPlainTerminal(const std::optional<std::string>& term);
// Decides the profile from the environment and the terminal's entry (nullopt: terminfo does not
// know the terminal). Pure.
DetectedTerminal DecideTerminal(const TerminalEnvironment& environment,
                                const std::optional<TerminfoEntry>& entry);

}  // namespace host
