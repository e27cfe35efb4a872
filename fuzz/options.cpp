// Any bytes as a command line (arguments split at NUL bytes) and as an output name pattern:
// never a crash, the same answer every time, an error on every refusal, names made only from the
// pattern's own text and the frame number, and every message free of control bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "exporter/art_ansi_writer.h"
#include "exporter/options.h"
#include "exporter/output_names.h"
#include "fuzz/fuzz_check.h"
#include "pure/shown_names.h"

namespace {

// Starts with one empty argument, so the result is never empty. Two NULs in a row give an empty
// argument between them, which a real command line can hold too.
std::vector<std::string> SplitAtNul(const std::string& text) {
  std::vector<std::string> arguments(1);
  for (char c : text) {
    if (c == '\0')
      arguments.emplace_back();
    else
      arguments.back() += c;
  }
  return arguments;
}

bool FreeOfControlBytes(const std::string& text) {
  // The bytes are read as unsigned: as signed chars, those from 0x80 up would be negative and
  // count as control bytes, failing every UTF-8 name.
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

void CheckCommandLine(const std::vector<std::string>& arguments) {
  const exporter::CommandLine line = exporter::ParseCommandLine(arguments);
  const exporter::CommandLine again = exporter::ParseCommandLine(arguments);
  FuzzCheck(line.action == again.action && line.error == again.error,
            "the same arguments parse the same");
  if (line.action == exporter::Action::Fail) {
    FuzzCheck(!line.error.empty(), "a refusal says why");
    FuzzCheck(FreeOfControlBytes(line.error), "a message holds no control byte");
    // The options of a refused command line are not looked at; the checks below hold for accepted
    // ones.
    return;
  }
  FuzzCheck(line.error.empty(), "no message without a refusal");
  if (line.action != exporter::Action::Export) return;
  const exporter::Options& options = line.options;
  FuzzCheck(options.output != "-", "'-' is standard output");
  std::string reason;
  // An empty output name is let through without a parse. `reason` only satisfies the parser's
  // signature, as the check needs just the yes or no.
  FuzzCheck(options.output.empty() || exporter::ParseOutputPattern(options.output, reason),
            "an output name accepted is a pattern");
  // A range may have no last frame, so the order is checked only when one is given; equal ends
  // pass as a range of one frame.
  if (options.frames && options.frames->last)
    FuzzCheck(options.frames->first <= *options.frames->last, "a range runs forwards");
  FuzzCheck(!options.pictures.empty(), "an export has a picture");
  FuzzCheck(options.scale >= 1 && options.scale <= 8, "a scale from 1 to 8");
  FuzzCheck(options.delayMs >= 0 && options.delayMs <= 65535, "a delay of at most 65535 ms");
  FuzzCheck(exporter::SauceLength(options.title) <= exporter::MaxTitle &&
                exporter::SauceLength(options.author) <= exporter::MaxAuthor &&
                exporter::SauceLength(options.group) <= exporter::MaxGroup,
            "SAUCE texts within their fields");
  for (const std::string& picture : options.pictures) {
    std::string stem = exporter::PictureStem(picture);
    FuzzCheck(stem.find('/') == std::string::npos, "a picture's name has no directory");
    // The stem is a further input to the parser, so the pattern that passed without one above is
    // parsed again with each picture's own.
    FuzzCheck(options.output.empty() || exporter::ParseOutputPattern(options.output, reason, stem),
              "an output name accepted is a pattern for every picture");
  }
}

void CheckPattern(const std::string& name) {
  std::string error;
  const std::optional<exporter::OutputPattern> pattern = exporter::ParseOutputPattern(name, error);
  if (!pattern) {
    FuzzCheck(!error.empty(), "a refused pattern says why");
    return;
  }
  FuzzCheck(pattern->width < 100, "a width of at most two digits");
  // One digit and six digits: numbers both shorter and longer than many widths. With width 4,
  // frame 7 must take 4 characters and frame 123456 must take 6.
  for (int frame : {0, 7, 123456}) {
    const std::string made = pattern->NameFor(frame);
    const std::string number = std::to_string(frame);
    if (!pattern->hasNumber) {
      FuzzCheck(made == pattern->before, "a name without a number is the same for every frame");
      continue;
    }
    // The length is checked along with both ends because the two texts could overlap: "aaa" starts
    // and ends with "aa". It also keeps the unsigned subtraction in the next check from wrapping.
    FuzzCheck(made.starts_with(pattern->before) && made.ends_with(pattern->after) &&
                  made.size() >= pattern->before.size() + pattern->after.size() + number.size(),
              "the number stands between the pattern's two texts");
    FuzzCheck(made.size() - pattern->before.size() - pattern->after.size() ==
                  std::max(number.size(), static_cast<std::size_t>(pattern->width)),
              "the number is as wide as asked, or wider");
  }
  // The two texts together may not outgrow the name they were parsed from, so nothing can be added
  // or used twice.
  FuzzCheck(pattern->before.size() + pattern->after.size() <= name.size(),
            "no text beyond the pattern's own");
}

}  // namespace

// One input serves all three checks: split at NULs as arguments, then whole as a pattern and as a
// name to quote. The whole text may contain NULs and line feeds, which is what puts the quoting to
// the test.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CheckCommandLine(SplitAtNul(text));
  CheckPattern(text);
  const std::string quoted = host::ShellQuoted(text);
  FuzzCheck(FreeOfControlBytes(quoted), "a quoted name holds no control byte");
  FuzzCheck(quoted == host::ShellQuoted(text), "a name is quoted the same every time");
  return 0;
}
