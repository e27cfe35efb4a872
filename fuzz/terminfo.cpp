// Any bytes as a compiled terminfo entry: never a crash or a read outside the input, the same
// answer every time, and a profile that holds together for any entry that parses.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "fuzz/fuzz_check.h"
#include "pure/terminal_decision.h"
#include "pure/terminfo.h"

namespace {

// Text only: no colour and not one capability, each named, so that a capability added later
// cannot slip in as its default.
host::DetectedTerminal PlainTerminal() {
  return {.colours = host::ColourMode::Monochrome,
          .caps = {.cursorAddressing = false,
                   .alternateScreen = false,
                   .autowrapControl = false,
                   .hideCursor = false,
                   .blink = false,
                   .bold = false,
                   .reverse = false,
                   .underline = false,
                   .eraseCharacters = false,
                   .backColourErase = false,
                   .columnAddress = false,
                   .rowAddress = false,
                   .lateWrap = false,
                   .scrollRegion = false,
                   .index = false,
                   .reverseIndex = false,
                   .indexCount = false,
                   .reverseIndexCount = false,
                   .insertLine = false,
                   .deleteLine = false,
                   .insertLines = false,
                   .deleteLines = false,
                   .eraseBelow = false,
                   .insertCharacter = false,
                   .deleteCharacter = false,
                   .insertCharacters = false,
                   .deleteCharacters = false}};
}

void CheckProfile(const host::TerminfoEntry& entry, const char* term) {
  host::TerminalEnvironment environment;
  environment.term = term;
  const host::DetectedTerminal profile = host::DecideTerminal(environment, entry);
  FuzzCheck(profile.caps.cursorAddressing == (entry.cup && entry.cupIsCsiForm),
            "cursor addressing exactly where cup has the CSI form");
  if (!profile.caps.cursorAddressing) {
    FuzzCheck(profile == PlainTerminal(), "a plain terminal has nothing else");
  }
  FuzzCheck(!profile.caps.alternateScreen || (entry.smcup && entry.rmcup),
            "the alternate screen only with smcup and rmcup");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const std::optional<host::TerminfoEntry> entry = host::ParseTerminfo(bytes);
  FuzzCheck(host::ParseTerminfo(bytes) == entry, "the same bytes read the same");
  if (!entry) return 0;
  FuzzCheck(entry->colors >= -1, "colors is a count or absent");
  FuzzCheck(!entry->cupIsCsiForm || entry->cup, "the CSI form only of a cup there is");
  CheckProfile(*entry, "xterm");
  CheckProfile(*entry, "some-terminal");
  return 0;
}
