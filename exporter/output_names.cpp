#include "exporter/output_names.h"

namespace exporter {

std::string OutputPattern::NameFor(int frame) const {
  if (!hasNumber) return before;
  std::string number = std::to_string(frame);
  if (static_cast<int>(number.size()) < width)
    number.insert(0, width - number.size(), zeroPadded ? '0' : ' ');
  return before + number + after;
}

// The name is a pattern, never a printf format: only these conversions are read, so that no
// name can make the program read arguments it was not given.
std::optional<OutputPattern> ParseOutputPattern(const std::string& name, std::string& error) {
  OutputPattern pattern;
  std::string* text = &pattern.before;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] != '%') {
      *text += name[i];
      continue;
    }
    if (i + 1 < name.size() && name[i + 1] == '%') {
      *text += '%';
      ++i;
      continue;
    }
    std::size_t at = i + 1;
    bool zero = at < name.size() && name[at] == '0';
    if (zero) ++at;
    int width = 0;
    while (at < name.size() && name[at] >= '0' && name[at] <= '9' && width < 100)
      width = width * 10 + (name[at++] - '0');
    if (at >= name.size() || name[at] != 'd' || width >= 100) {
      error = "'%' must start %d, %0Nd or %% in an output name";
      return std::nullopt;
    }
    if (pattern.hasNumber) {
      error = "one %d only in an output name";
      return std::nullopt;
    }
    pattern.hasNumber = true;
    pattern.width = width;
    pattern.zeroPadded = zero;
    text = &pattern.after;
    i = at;
  }
  return pattern;
}

}  // namespace exporter
