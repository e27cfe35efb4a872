#pragma once
// One run of lumapix-export: the picture read, its frames checked, each written in the format
// asked for.
#include <string>

#include "exporter/options.h"

namespace exporter {

inline constexpr int ExitDone = 0;
inline constexpr int ExitBadRequest = 1;  // a bad command line, or a frame the picture lacks
inline constexpr int ExitFileFailed = 2;  // a file that cannot be read or written

// Exports what `options` ask for. Each message is one line ("lumapix-export: NAME: reason"),
// appended to `messages` for the caller to show on standard error.
int RunExport(const Options& options, std::string& messages);

}  // namespace exporter
