#pragma once
// One run of lumapix-export: every picture read, its frames checked, each written in the format
// asked for; a picture that fails gets its message and the others go on.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "exporter/options.h"

namespace exporter {

inline constexpr int ExitDone = 0;
inline constexpr int ExitBadRequest = 1;  // a bad command line, or a frame the picture lacks
inline constexpr int ExitFileFailed = 2;  // a file that cannot be read or written

// What a run asks of the system beyond its files, and tells it as it goes.
struct ExportHooks {
  // Message lines ("lumapix-export: NAME: reason\n"), as soon as they are known.
  std::function<void(const std::string&)> say;
  // Progress: pictures and frames done, of how many (frames: empty when not known ahead).
  std::function<void(int, int, std::int64_t, std::optional<std::int64_t>)> progress;
  // A picture's frame count known before it is read (a regular file's), else empty.
  std::function<std::optional<std::int64_t>(const std::string&)> frameCount;
  std::string today;  // CCYYMMDD, for SAUCE; empty: not known
};

// The line (after "lumapix-export: ") that refuses the run before anything is written, or
// empty: a binary or CP437 format for a terminal (`isTerminal` of an output name, empty for
// standard output), an animated PNG for standard output, several pictures for standard output in
// a format that cannot follow itself, two pictures that would write one file.
std::string RunRefusal(const Options& options,
                       const std::function<bool(const std::string&)>& isTerminal);

// Exports every picture; the exit code is the highest of the pictures'.
int RunExports(const Options& options, const ExportHooks& hooks);

// The progress line's text.
std::string ProgressText(int picturesDone, int pictures, std::int64_t framesDone,
                         std::optional<std::int64_t> frames);

}  // namespace exporter
