#pragma once
// The colours of ANSI text, settled from --colours, the output and the terminal, and the
// refusal of a binary format for a terminal. No I/O: what the terminal is comes from the caller.
#include <functional>
#include <string>

#include "exporter/options.h"
#include "pure/terminal_decision.h"

namespace exporter {

// What the colours are settled from: NO_COLOR (set and not empty), and the terminal's profile as
// the viewer decides it, asked for only where it is needed.
struct ColourSources {
  bool noColour = false;
  std::function<host::DetectedTerminal()> terminal;
};

// Sets `options.ansiColours` and `options.ansiCaps`. A forced depth is used as it is, with every
// attribute part; auto is 24-bit in a file named by -o, so that the file does not depend on the
// terminal it was made in, and the terminal's own depth and parts on standard output. There,
// NO_COLOR without -f or --colours, or a terminal that shows no attribute at all (TERM unset or
// dumb), turn ANSI into plain text (`options.format` becomes Text).
void SettleColours(Options& options, const ColourSources& sources);

// The message line (after "lumapix-export: ") that refuses to write a binary format (PNG) to a
// terminal; empty where the output may be written. `isTerminal` says whether an output name
// (empty: standard output) is a terminal.
std::string TerminalRefusal(const Options& options,
                            const std::function<bool(const std::string&)>& isTerminal);

}  // namespace exporter
