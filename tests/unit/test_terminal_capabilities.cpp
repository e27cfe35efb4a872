// What a terminal is decided to have, from TERM, COLORTERM, XTERM_VERSION and its entry.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "host/terminal_detection.h"
#include "pure/terminal_capabilities.h"
#include "tests/unit/scratch_directory.h"

namespace host {
// GoogleTest finds this overload by argument-dependent lookup, so it has to live in the same
// namespace as TerminalProfile. A failed EXPECT_EQ then prints both profiles as text such as
// "{colours 256 cup bold}" instead of raw bytes.
void PrintTo(const TerminalProfile& profile, std::ostream* out) {
  // The text is picked by the enumerator's numeric value, so the list must keep the enumerators'
  // order and cover each of them; a value above 4 would read past the end.
  const char* const modes[] = {"24-bit", "256", "16", "8", "none"};
  *out << "{colours " << modes[static_cast<int>(profile.colours)];
  const TerminalCapabilities& caps = profile.caps;
  // These are the same words that Profile below parses, so the names in a failure message can be
  // copied into an expected value. A new capability has to be added to both lists.
  const std::pair<const char*, bool> names[] = {{"cup", caps.cursorAddressing},
                                                {"smcup", caps.alternateScreen},
                                                {"smam", caps.autowrapControl},
                                                {"civis", caps.hideCursor},
                                                {"blink", caps.blink},
                                                {"bold", caps.bold},
                                                {"rev", caps.reverse},
                                                {"smul", caps.underline},
                                                {"ech", caps.eraseCharacters},
                                                {"bce", caps.backColourErase},
                                                {"hpa", caps.columnAddress},
                                                {"vpa", caps.rowAddress},
                                                {"xenl", caps.lateWrap},
                                                {"csr", caps.scrollRegion},
                                                {"ind", caps.index},
                                                {"ri", caps.reverseIndex},
                                                {"indn", caps.indexCount},
                                                {"rin", caps.reverseIndexCount},
                                                {"il1", caps.insertLine},
                                                {"dl1", caps.deleteLine},
                                                {"il", caps.insertLines},
                                                {"dl", caps.deleteLines},
                                                {"ed", caps.eraseBelow}};
  for (const auto& [name, present] : names)
    if (present) *out << " " << name;
  *out << "}";
}
}  // namespace host

namespace {

using host::ColourMode;
using host::TerminalCapabilities;
using host::TerminalEnvironment;
using host::TerminalProfile;
using host::TerminfoEntry;

// A profile from a colour mode and the terminfo names of the capabilities it has.
TerminalProfile Profile(ColourMode colours, const std::string& names) {
  TerminalProfile profile;
  profile.colours = colours;
  TerminalCapabilities& caps = profile.caps;
  // One false per member, given by position, so that no default of the struct leaks into an
  // expected profile. A member added later without a false here would take its own default
  // initializer.
  caps = {false, false, false, false, false, false, false, false, false, false, false, false,
          false, false, false, false, false, false, false, false, false, false, false};
  // Extraction splits on whitespace and skips leading blanks, so an empty list sets nothing and
  // the space at the front of ROW_MOVES does no harm.
  std::istringstream words(names);
  for (std::string name; words >> name;) {
    bool* field = name == "cup"     ? &caps.cursorAddressing
                  : name == "smcup" ? &caps.alternateScreen
                  : name == "smam"  ? &caps.autowrapControl
                  : name == "civis" ? &caps.hideCursor
                  : name == "blink" ? &caps.blink
                  : name == "bold"  ? &caps.bold
                  : name == "rev"   ? &caps.reverse
                  : name == "smul"  ? &caps.underline
                  : name == "ech"   ? &caps.eraseCharacters
                  : name == "bce"   ? &caps.backColourErase
                  : name == "hpa"   ? &caps.columnAddress
                  : name == "vpa"   ? &caps.rowAddress
                  : name == "xenl"  ? &caps.lateWrap
                  : name == "csr"   ? &caps.scrollRegion
                  : name == "ind"   ? &caps.index
                  : name == "ri"    ? &caps.reverseIndex
                  : name == "indn"  ? &caps.indexCount
                  : name == "rin"   ? &caps.reverseIndexCount
                  : name == "il1"   ? &caps.insertLine
                  : name == "dl1"   ? &caps.deleteLine
                  : name == "il"    ? &caps.insertLines
                  : name == "dl"    ? &caps.deleteLines
                  : name == "ed"    ? &caps.eraseBelow
                                    : nullptr;
    // A misspelt name fails the running test instead of quietly dropping a capability from the
    // expectation. The failure is non-fatal because this function returns a value, which rules out
    // the ASSERT macros.
    if (field == nullptr) ADD_FAILURE() << "unknown capability " << name;
    if (field != nullptr) *field = true;
  }
  return profile;
}

// Expected wherever the terminal can't be driven at all: TERM unset, empty or "dumb", or an entry
// without a usable cup. Neither COLORTERM nor XTERM_VERSION lifts it.
const TerminalProfile Plain = Profile(ColourMode::Monochrome, "");
// The forms that move rows and erase below, which every entry tried here has but vt100.
#define ROW_MOVES " csr ind ri indn rin il1 dl1 il dl ed"
// The adjacent literals join into one string, and the macro's leading space keeps "xenl" and "csr"
// apart; without it Profile would meet the unknown word "xenlcsr".
const char* const Everything =
    "cup smcup smam civis blink bold rev smul ech bce hpa vpa xenl" ROW_MOVES;
// A name that terminfo does not know; one of a multiplexer keeps the erase out (its erase takes
// its own default colours).
const char* const CommonEmulator = Everything;
// Everything minus ech and bce. The rows for installed screen and tmux entries lack smam too, so
// they spell out their own lists.
const char* const UnknownMultiplexer =
    "cup smcup smam civis blink bold rev smul hpa vpa xenl" ROW_MOVES;

// Optionals keep an unset variable, written {} in the rows, apart from one set to nothing. An
// empty XTERM_VERSION counts for no more than an unset one: plain xterm stays at 16 colours, while
// "XTerm(379)" raises it to 256.
struct MachineCase {
  std::optional<std::string> term, colorTerm, xtermVersion;
  TerminalProfile expected;
};

// The machine's own entries, found through the real search. TERMINFO and HOME point at an empty
// scratch directory so that nothing of the user's own (~/.terminfo) can change a row.
class TerminalProfileOnThisMachine : public ScratchDirectory {};

// The named entries come from the terminfo database installed on the machine, so the expected
// lists hold only where it has them with these capabilities.
TEST_F(TerminalProfileOnThisMachine, FollowsTermColorTermAndXtermVersion) {
  using enum ColourMode;
  // COLORTERM raises the mode only for "truecolor" and "24bit"; "yes" changes nothing. The linux
  // and vt100 rows list their row moves one by one because they lack some of ROW_MOVES, indn and
  // rin among them.
  const MachineCase cases[] = {
      {"xterm-256color", {}, {}, Profile(Palette256, Everything)},
      {"xterm-256color", "truecolor", {}, Profile(TrueColour, Everything)},
      {"xterm-256color", "24bit", {}, Profile(TrueColour, Everything)},
      // xterm's own entry claims 8 colours; every xterm shows 16, and says it is xterm.
      {"xterm", {}, {}, Profile(Ansi16, Everything)},
      {"xterm", "yes", {}, Profile(Ansi16, Everything)},
      {"xterm", {}, "XTerm(379)", Profile(Palette256, Everything)},
      {"xterm", {}, "", Profile(Ansi16, Everything)},
      {"screen",
       {},
       {},
       Profile(Ansi16, "cup smcup civis blink bold rev smul hpa vpa xenl" ROW_MOVES)},
      {"tmux-256color",
       {},
       {},
       Profile(Palette256, "cup smcup civis blink bold rev smul hpa vpa xenl" ROW_MOVES)},
      {"linux",
       {},
       {},
       Profile(
           Ansi8,
           "cup smam civis blink bold rev smul ech bce hpa vpa xenl csr ind ri il1 dl1 il dl ed")},
      {"vt100", {}, {}, Profile(Monochrome, "cup smam blink bold rev smul xenl csr ind ri ed")},
      {"no-such-terminal", {}, {}, Profile(Ansi16, CommonEmulator)},
      {"no-such-terminal", "truecolor", {}, Profile(TrueColour, CommonEmulator)},
      {"tmux-no-such-variant", {}, {}, Profile(Ansi16, UnknownMultiplexer)},
      {"screen.no-such-variant", {}, {}, Profile(Ansi16, UnknownMultiplexer)},
      {"dumb", {}, {}, Plain},
      {"dumb", "truecolor", "XTerm(379)", Plain},
      {std::nullopt, {}, {}, Plain},
      {"", "truecolor", {}, Plain},
  };
  for (const MachineCase& test : cases) {
    SCOPED_TRACE("TERM=" + test.term.value_or("(unset)") +
                 " COLORTERM=" + test.colorTerm.value_or("(unset)") +
                 " XTERM_VERSION=" + test.xtermVersion.value_or("(unset)"));
    // TERMINFO_DIRS stays unset, which leaves the system's default directories to supply the
    // entries.
    const TerminalEnvironment environment{
        test.term, test.colorTerm, test.xtermVersion, {root_, root_, std::nullopt}};
    EXPECT_EQ(host::DetectTerminalProfile(environment), test.expected);
  }
}

// The entry is handed over directly, so these results don't depend on what is installed.
struct EntryCase {
  const char* what;
  std::string term;
  std::optional<std::string> xtermVersion;
  TerminfoEntry entry;
  TerminalProfile expected;
};

// A usable entry with `colors` colours and nothing else but cursor addressing.
TerminfoEntry WithColours(int colors) {
  // Both cup flags are needed for a usable entry; members not named here keep their defaults.
  return {.colors = colors, .cup = true, .cupIsCsiForm = true};
}

TEST(TerminalProfileFromEntry, DecidesColoursAndPlainTerminals) {
  using enum ColourMode;
  // The first two start from 8 colours, so TrueColour can come only from their flag. The other two
  // start from 256, so a plain result can come only from cup.
  TerminfoEntry rgb = WithColours(8), tc = WithColours(8), noCup = WithColours(256),
                otherCup = WithColours(256);
  rgb.rgb = true;
  tc.tc = true;
  noCup.cup = noCup.cupIsCsiForm = false;
  otherCup.cupIsCsiForm = false;
  // Counts between two modes round down: 88 gives Ansi16. The rxvt, screen and tmux names raise a
  // lower count to 16, but "xtermish" keeps its 8, since a family name must match as a whole part
  // and not as a bare prefix.
  const EntryCase cases[] = {
      {"RGB", "foot", {}, rgb, Profile(TrueColour, "cup")},
      {"Tc", "foot", {}, tc, Profile(TrueColour, "cup")},
      {"256 colours", "foot", {}, WithColours(256), Profile(Palette256, "cup")},
      {"88 colours", "foot", {}, WithColours(88), Profile(Ansi16, "cup")},
      {"8 colours", "foot", {}, WithColours(8), Profile(Ansi8, "cup")},
      {"no colours", "foot", {}, WithColours(-1), Profile(Monochrome, "cup")},
      {"xterm itself", "foot", "XTerm(379)", WithColours(-1), Profile(Palette256, "cup")},
      {"an rxvt", "rxvt-unicode", {}, WithColours(8), Profile(Ansi16, "cup")},
      {"screen in a console", "screen.linux", {}, WithColours(8), Profile(Ansi16, "cup")},
      {"tmux", "tmux", {}, WithColours(-1), Profile(Ansi16, "cup")},
      {"a name that only starts like a family",
       "xtermish",
       {},
       WithColours(8),
       Profile(Ansi8, "cup")},
      {"no cup", "foot", {}, noCup, Plain},
      {"a cup of another form", "foot", "XTerm(379)", otherCup, Plain},
  };
  for (const EntryCase& test : cases) {
    SCOPED_TRACE(test.what);
    const TerminalEnvironment environment{test.term, std::nullopt, test.xtermVersion, {}};
    EXPECT_EQ(host::DecideTerminalProfile(environment, test.entry), test.expected);
  }
}

TEST(TerminalEnvironment, TakesEachVariableWholeByItsExactName) {
  // Laid out like envp: NAME=value strings ended by a null pointer. TERMINFO_DIRS stands in for an
  // absent TERMINFO, and TERMX comes before TERM, so matching by prefix would pick up the wrong
  // value.
  const char* const block[] = {"TERMINFO_DIRS=/a::/b",
                               "TERMX=wrong",
                               "TERM=xterm-256color",
                               "COLORTERM=",
                               "HOME=/home/u",
                               "PATH=/bin",
                               nullptr};
  const TerminalEnvironment environment = host::ReadTerminalEnvironment(block);
  EXPECT_EQ(environment.term, "xterm-256color");
  // "COLORTERM=" is set but empty and must come back as an empty string, whereas XTERM_VERSION,
  // absent from the block, comes back as nullopt.
  EXPECT_EQ(environment.colorTerm, "");
  EXPECT_EQ(environment.xtermVersion, std::nullopt);
  EXPECT_EQ(environment.places.terminfo, std::nullopt);
  EXPECT_EQ(environment.places.home, "/home/u");
  // The value is kept unsplit, with the empty element between the two colons intact.
  EXPECT_EQ(environment.places.terminfoDirs, "/a::/b");
}

}  // namespace
