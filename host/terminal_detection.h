#pragma once
// The terminal's terminfo entry read from the terminfo database files, and the profile decided
// from it and the environment.
#include <cstddef>
#include <optional>
#include <string_view>

#include "pure/terminal_decision.h"
#include "pure/terminfo.h"

namespace host {

// The first candidate file that is a regular file of at most MaxTerminfoBytes and parses; nullopt
// when there is none (a terminal that terminfo does not know).
inline constexpr std::size_t MaxTerminfoBytes = 32768;
std::optional<TerminfoEntry> LoadTerminfo(std::string_view term, const TerminfoPlaces& places);

// Looks the terminal's entry up and decides its profile.
DetectedTerminal DetectTerminal(const TerminalEnvironment& environment);

}  // namespace host
