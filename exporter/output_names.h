#pragma once
// The names of the output files: a printf-style pattern with one frame number and the
// picture's name in it.
#include <optional>
#include <string>

namespace exporter {

// A parsed output pattern: "%d", "%3d" or "%03d" is the frame number, "%f" the picture's name
// (PictureStem, given to the parse), "%%" a "%".
struct OutputPattern {
  std::string before, after;
  bool hasNumber = false;
  bool hasPicture = false;
  int width = 0;
  bool zeroPadded = false;

  std::string NameFor(int frame) const;
};

// Empty with `error` set for a "%" that is no conversion above or a second number. Every "%f"
// becomes `picture` as it is.
std::optional<OutputPattern> ParseOutputPattern(const std::string& name, std::string& error,
                                                const std::string& picture = {});

// What "%f" stands for: the picture's file name without its directories and its last extension
// ("pics/a.b.txt": "a.b"; a name that starts with its only dot keeps it); "-" is "stdin".
std::string PictureStem(const std::string& picture);

// What two patterns that differ only in their picture's name have the same of when they can
// give one name: the name itself without a number; with one, the texts around it without the
// digits next to it ("x1%d" and "x%d" both give "x10").
std::string SharedNameKey(const OutputPattern& pattern);

}  // namespace exporter
