/*
 * Splits an output name at its frame number into the text before and after it, with "%f" and "%%"
 * already replaced, so that NameFor only has to put a number between the two. PictureStem makes
 * the text for "%f", and SharedNameKey reduces a pattern to a key for finding names that may
 * clash.
 */
#include "exporter/output_names.h"

namespace exporter {

std::string OutputPattern::NameFor(int frame) const {
  if (!hasNumber) return before;
  std::string number = std::to_string(frame);
  // The width is a minimum: with "%03d" frame 7 is "007" and frame 1234 stays whole.
  if (static_cast<int>(number.size()) < width)
    number.insert(0, width - number.size(), zeroPadded ? '0' : ' ');
  return before + number + after;
}

// The name is a pattern, never a printf format: only these conversions are read, so that no
// name can make the program read arguments it was not given.
std::optional<OutputPattern> ParseOutputPattern(const std::string& name, std::string& error,
                                                const std::string& picture) {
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
    if (i + 1 < name.size() && name[i + 1] == 'f') {
      *text += picture;
      pattern.hasPicture = true;
      ++i;
      continue;
    }
    std::size_t at = i + 1;
    bool zero = at < name.size() && name[at] == '0';
    if (zero) ++at;
    int width = 0;
    // Stopping at 100 keeps the width from overflowing however many digits follow; "%100d" is then
    // refused below.
    while (at < name.size() && name[at] >= '0' && name[at] <= '9' && width < 100)
      width = width * 10 + (name[at++] - '0');
    if (at >= name.size() || name[at] != 'd' || width >= 100) {
      error = "'%' must start %d, %0Nd, %f or %% in an output name";
      return std::nullopt;
    }
    if (pattern.hasNumber) {
      error = "one %d only in an output name";
      return std::nullopt;
    }
    pattern.hasNumber = true;
    pattern.width = width;
    pattern.zeroPadded = zero;
    // From here on, plain text, "%%" and "%f" go behind the number.
    text = &pattern.after;
    // `at` is on the "d", and the loop's own step moves past it.
    i = at;
  }
  return pattern;
}

std::string PictureStem(const std::string& picture) {
  if (picture == "-") return "stdin";
  std::size_t slash = picture.rfind('/');
  std::string base = slash == std::string::npos ? picture : picture.substr(slash + 1);
  std::size_t dot = base.rfind('.');
  if (dot != std::string::npos && dot > 0) base.erase(dot);
  return base;
}

std::string SharedNameKey(const OutputPattern& pattern) {
  if (!pattern.hasNumber) return pattern.before;
  std::string before = pattern.before, after = pattern.after;
  while (!before.empty() && before.back() >= '0' && before.back() <= '9') before.pop_back();
  // If `after` is all digits, the search gives npos and the whole text is erased.
  after.erase(0, after.find_first_not_of("0123456789"));
  return before + '\0' + after;  // the number's place: no name holds a NUL
}

}  // namespace exporter
