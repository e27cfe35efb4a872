#pragma once
// The names of the PNG files: a printf-style pattern with one frame number in it.
#include <optional>
#include <string>

namespace exporter {

// A parsed output pattern: "%d", "%3d" or "%03d" is the frame number, "%%" a "%".
struct OutputPattern {
  std::string before, after;
  bool hasNumber = false;
  int width = 0;
  bool zeroPadded = false;

  std::string NameFor(int frame) const;
};

// Empty with `error` set for a "%" that is no conversion above or a second number.
std::optional<OutputPattern> ParseOutputPattern(const std::string& name, std::string& error);

}  // namespace exporter
