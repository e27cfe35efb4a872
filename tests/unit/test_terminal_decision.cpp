// What a terminal is decided to have, from TERM, COLORTERM, XTERM_VERSION and its entry.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "host/terminal_detection.h"
#include "pure/terminal_decision.h"
#include "tests/unit/scratch_directory.h"

namespace host {
// Checks how a terminal profile, a colour mode plus a set of capability flags, follows from
// environment variables and a terminfo entry. Expected profiles are written as short lists of
// capability names, which Profile turns into flags and PrintTo turns back into names when a
// comparison fails. One table runs the real terminfo search through DetectTerminal, two more hand
// a built entry straight to DecideTerminal, and the last test covers reading the variables from an
// environment block. PrintTo stands in the namespace of the printed type because GoogleTest finds
// it by argument-dependent lookup.
void PrintTo(const DetectedTerminal& profile, std::ostream* out) {
  // Indexed by the numeric value of the colour mode, so the order here must follow the enumerators
  // of ColourMode from 0, and a new mode needs a new string.
  const char* const modes[] = {"24-bit", "256", "16", "8", "none"};
  *out << "{colours " << modes[static_cast<int>(profile.colours)];
  const TerminalFeatures& caps = profile.caps;
  // The names are the same ones Profile accepts, so a printed profile can be compared word by word
  // with the lists in the tables. A capability added to one list has to be added to the other, or
  // a failure would print two profiles that look equal.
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
                                                {"ed", caps.eraseBelow},
                                                {"ich1", caps.insertCharacter},
                                                {"dch1", caps.deleteCharacter},
                                                {"ich", caps.insertCharacters},
                                                {"dch", caps.deleteCharacters}};
  for (const auto& [name, present] : names)
    if (present) *out << " " << name;
  *out << "}";
}
}  // namespace host

namespace {

using host::ColourMode;
using host::DetectedTerminal;
using host::TerminalEnvironment;
using host::TerminalFeatures;
using host::TerminfoEntry;

// A profile from a colour mode and the terminfo names of the capabilities it has.
DetectedTerminal Profile(ColourMode colours, const std::string& names) {
  // The result is built up by name: all flags are cleared first, then each listed word sets one,
  // so a profile has exactly what its list says.
  DetectedTerminal profile;
  profile.colours = colours;
  TerminalFeatures& caps = profile.caps;
  // Every flag is given a value here so that no default of TerminalFeatures slips into an expected
  // profile. There are 27 values, as many as there are names in the chain below; with a shorter
  // list the last members would keep their defaults.
  caps = {false, false, false, false, false, false, false, false, false,
          false, false, false, false, false, false, false, false, false,
          false, false, false, false, false, false, false, false, false};
  // Extraction splits at any run of white space, so lists can be joined with leading spaces, and a
  // list without words leaves all flags off.
  std::istringstream words(names);
  for (std::string name; words >> name;) {
    // Names are compared whole, so il and il1 pick different flags and the order of the tests does
    // not matter. Naming a capability twice just sets the same flag again.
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
                  : name == "ich1"  ? &caps.insertCharacter
                  : name == "dch1"  ? &caps.deleteCharacter
                  : name == "ich"   ? &caps.insertCharacters
                  : name == "dch"   ? &caps.deleteCharacters
                                    : nullptr;
    // A misspelt name would otherwise quietly weaken or break an expectation. ADD_FAILURE is used
    // because it does not return, which the fatal assertions do and which they cannot do in a
    // function with a result.
    if (field == nullptr) ADD_FAILURE() << "unknown capability " << name;
    if (field != nullptr) *field = true;
  }
  return profile;
}

// The expected result wherever the terminal is not usable for addressed output: TERM unset, the
// dumb terminal, or an entry whose cursor addressing is absent or of another form. Colour
// variables do not lift it.
const DetectedTerminal Plain = Profile(ColourMode::Monochrome, "");
// The forms that move rows and erase below, and that shift cells along a row (all but the single
// insert, which these entries leave out), which every entry tried here has but vt100.
#define ROW_MOVES " csr ind ri indn rin il1 dl1 il dl ed ich dch1 dch"
// The adjacent literals are joined by the compiler, and ROW_MOVES begins with a space so that ich1
// and csr stay two words.
const char* const Everything =
    "cup smcup smam civis blink bold rev smul ech bce hpa vpa xenl ich1" ROW_MOVES;
// A name that terminfo does not know; one of a multiplexer keeps the erase out (its erase takes
// its own default colours).
const char* const CommonEmulator = Everything;
// Differs from Everything only by the missing ich1. That difference also tells a found xterm entry
// from the profile given to an unknown name.
const char* const XtermEntry =
    "cup smcup smam civis blink bold rev smul ech bce hpa vpa xenl" ROW_MOVES;
// Lacks both ech and bce but keeps ich1, whereas the rows for the real screen and tmux entries
// below have neither ich1 nor smam.
const char* const UnknownMultiplexer =
    "cup smcup smam civis blink bold rev smul hpa vpa xenl ich1" ROW_MOVES;

// TERM, COLORTERM, XTERM_VERSION and VTE_VERSION (nullopt: unset); no terminfo places.
TerminalEnvironment Environment(std::optional<std::string> term,
                                std::optional<std::string> colorTerm,
                                std::optional<std::string> xtermVersion,
                                std::optional<std::string> vteVersion) {
  // The places stay at their defaults here; the test that runs the real search fills them in
  // afterwards, and the others pass their entry directly.
  TerminalEnvironment environment;
  environment.term = std::move(term);
  environment.colorTerm = std::move(colorTerm);
  environment.xtermVersion = std::move(xtermVersion);
  environment.vteVersion = std::move(vteVersion);
  return environment;
}

// In a row, {} leaves a variable unset, which is not the same as setting it to an empty value. The
// whole profile is compared, capabilities as well as colours.
struct MachineCase {
  std::optional<std::string> term, colorTerm, xtermVersion;
  DetectedTerminal expected;
};

// The machine's own entries, found through the real search. TERMINFO and HOME point at an empty
// scratch directory so that nothing of the user's own (~/.terminfo) can change a row.
class DetectedTerminalOnThisMachine : public ScratchDirectory {};

// The rows need the machine's terminfo to have the named entries. Were xterm missing, for example,
// it would be treated like no-such-terminal, whose profile has ich1, and the row would fail.
TEST_F(DetectedTerminalOnThisMachine, FollowsTermColorTermAndXtermVersion) {
  using enum ColourMode;
  // Rows differing in one variable show what that variable does. With TERM=xterm, patch 379 gives
  // 24-bit colour and patch 330 gives 256, while no version gives 16. COLORTERM=truecolor lifts
  // tmux-256color from 256 to 24-bit but leaves screen at 16, and vt100 stays monochrome whatever
  // the variables say.
  const MachineCase cases[] = {
      {"xterm-256color", {}, {}, Profile(Palette256, XtermEntry)},
      {"xterm-256color", "truecolor", {}, Profile(TrueColour, XtermEntry)},
      {"xterm-256color", "24bit", {}, Profile(TrueColour, XtermEntry)},
      // xterm's own entry claims 8 colours; every xterm shows 16, and says it is xterm.
      {"xterm", {}, {}, Profile(Ansi16, XtermEntry)},
      {"xterm", "yes", {}, Profile(Ansi16, XtermEntry)},
      {"xterm", {}, "XTerm(379)", Profile(TrueColour, XtermEntry)},
      {"xterm", {}, "XTerm(330)", Profile(Palette256, XtermEntry)},
      {"vt100", "truecolor", "XTerm(379)",
       Profile(Monochrome, "cup smam blink bold rev smul xenl csr ind ri ed")},
      {"screen",
       "truecolor",
       {},
       Profile(Ansi16, "cup smcup civis blink bold rev smul hpa vpa xenl" ROW_MOVES)},
      {"tmux-256color",
       "truecolor",
       {},
       Profile(TrueColour, "cup smcup civis blink bold rev smul hpa vpa xenl" ROW_MOVES)},
      {"xterm", {}, "", Profile(Ansi16, XtermEntry)},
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
           "cup smam civis blink bold rev smul ech bce hpa vpa xenl csr ind ri il1 dl1 il dl ed "
           "ich1 ich dch1 dch")},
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
    // The trace names the failing row, since all rows share one assertion, and it shows an unset
    // variable apart from an empty one.
    SCOPED_TRACE("TERM=" + test.term.value_or("(unset)") +
                 " COLORTERM=" + test.colorTerm.value_or("(unset)") +
                 " XTERM_VERSION=" + test.xtermVersion.value_or("(unset)"));
    TerminalEnvironment environment =
        Environment(test.term, test.colorTerm, test.xtermVersion, std::nullopt);
    // This must come before the detection, which searches these places. The third one,
    // TERMINFO_DIRS, is left unset, so the entries come from the system's own directories.
    environment.places = {root_, root_, std::nullopt};
    EXPECT_EQ(host::DetectTerminal(environment), test.expected);
  }
}

// The entry is part of the row, so these results do not depend on what is installed on the
// machine.
struct EntryCase {
  const char* what;
  std::string term;
  std::optional<std::string> xtermVersion;
  TerminfoEntry entry;
  DetectedTerminal expected;
};

// A usable entry with `colors` colours and nothing else but cursor addressing.
TerminfoEntry WithColours(int colors) {
  // A count of -1 stands for an entry that gives no colours. Both cup flags are needed for a
  // usable terminal, and with the other members left at their defaults the expected capability
  // list is just cup.
  return {.colors = colors, .cup = true, .cupIsCsiForm = true};
}

TEST(DetectedTerminalFromEntry, DecidesColoursAndPlainTerminals) {
  using enum ColourMode;
  // The RGB and Tc entries claim only 8 colours, so 24-bit can come only from their flag. The two
  // entries with a cup problem claim 256, so a plain result shows that the colour count does not
  // make up for it.
  TerminfoEntry rgb = WithColours(8), tc = WithColours(8), noCup = WithColours(256),
                otherCup = WithColours(256);
  rgb.rgb = true;
  tc.tc = true;
  noCup.cup = noCup.cupIsCsiForm = false;
  otherCup.cupIsCsiForm = false;
  // A count between two modes goes down to the lower one: 88 gives 16 colours. A family name
  // counts alone or before a separator, as in rxvt-unicode and screen.linux, which show 16
  // although the entry says 8; xtermish is no member and keeps its 8.
  const EntryCase cases[] = {
      {"RGB", "foot", {}, rgb, Profile(TrueColour, "cup")},
      {"Tc", "foot", {}, tc, Profile(TrueColour, "cup")},
      {"256 colours", "foot", {}, WithColours(256), Profile(Palette256, "cup")},
      {"88 colours", "foot", {}, WithColours(88), Profile(Ansi16, "cup")},
      {"8 colours", "foot", {}, WithColours(8), Profile(Ansi8, "cup")},
      {"no colours", "foot", {}, WithColours(-1), Profile(Monochrome, "cup")},
      {"xterm's variable under another TERM", "foot", "XTerm(379)", WithColours(-1),
       Profile(Monochrome, "cup")},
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
    const TerminalEnvironment environment =
        Environment(test.term, std::nullopt, test.xtermVersion, std::nullopt);
    EXPECT_EQ(host::DecideTerminal(environment, test.entry), test.expected);
  }
}

// Only the colour mode is expected here, so a row can vary the colour sources without spelling out
// capabilities.
struct ColourSourceCase {
  const char* what;
  TerminalEnvironment environment;
  std::optional<TerminfoEntry> entry;  // nullopt: terminfo does not know the terminal
  ColourMode expected;
};

// Each source of 24-bit colour counts only where TERM names a terminal with colour, and each
// emulator's version variable only under the TERM that emulator sets.
TEST(DetectedTerminalFromEntry, TakesEachColourSourceWhereItHolds) {
  using enum ColourMode;
  // The counts differ on purpose: RGB has to win over a count of 256, and Tc has to work where the
  // entry gives no count.
  TerminfoEntry rgb = WithColours(256), tc = WithColours(-1);
  rgb.rgb = true;
  tc.tc = true;
  auto env = [](const char* term, std::optional<std::string> colorTerm = {},
                std::optional<std::string> xterm = {}, std::optional<std::string> vte = {}) {
    return Environment(term, colorTerm, xterm, vte);
  };
  // The rows sit on both sides of each limit. Patch 331 gives 24-bit and 330 gives 256; a patch
  // that is missing or unreadable, such as 3a1, still gives 256 because the variable itself names
  // xterm. An unreadable VTE version adds nothing, so TERM=xterm falls back to the 16 colours of
  // its family. VTE 3600 gives 24-bit, while 3405 leaves the entry's 256.
  const ColourSourceCase cases[] = {
      {"the entry's RGB", env("foot"), rgb, TrueColour},
      {"the entry's Tc, even without a colour count", env("foot"), tc, TrueColour},
      {"COLORTERM truecolor", env("xterm-256color", "truecolor"), WithColours(256), TrueColour},
      {"COLORTERM 24bit", env("foot", "24bit"), WithColours(8), TrueColour},
      {"COLORTERM of another value", env("foot", "yes"), WithColours(8), Ansi8},
      {"COLORTERM under screen", env("screen", "truecolor"), WithColours(8), Ansi16},
      {"COLORTERM under screen-256color", env("screen-256color", "truecolor"), WithColours(256),
       Palette256},
      {"COLORTERM under tmux", env("tmux-256color", "truecolor"), WithColours(256), TrueColour},
      {"COLORTERM under vt100", env("vt100", "truecolor"), WithColours(-1), Monochrome},
      {"COLORTERM, entry unknown", env("no-such", "truecolor"), std::nullopt, TrueColour},
      {"xterm patch 331", env("xterm", {}, "XTerm(331)"), WithColours(8), TrueColour},
      {"xterm patch 330", env("xterm", {}, "XTerm(330)"), WithColours(8), Palette256},
      {"xterm, a version without a patch", env("xterm", {}, "XTerm"), WithColours(8), Palette256},
      {"xterm, a patch that is no number", env("xterm", {}, "XTerm(3a1)"), WithColours(8),
       Palette256},
      {"xterm patch 379, TERM=xterm-16color", env("xterm-16color", {}, "XTerm(379)"),
       WithColours(16), TrueColour},
      {"xterm's variable under vt100", env("vt100", {}, "XTerm(379)"), WithColours(-1), Monochrome},
      {"xterm's variable under the Linux console's entry", env("linux", {}, "XTerm(379)"),
       WithColours(8), Ansi8},
      {"xterm's variable under screen", env("screen", {}, "XTerm(379)"), WithColours(8), Ansi16},
      {"xterm's variable under tmux", env("tmux-256color", {}, "XTerm(379)"), WithColours(256),
       Palette256},
      {"VTE 3600", env("xterm-256color", {}, {}, "3600"), WithColours(256), TrueColour},
      {"VTE 3405", env("xterm-256color", {}, {}, "3405"), WithColours(256), Palette256},
      {"VTE 7600 with TERM=xterm", env("xterm", {}, {}, "7600"), WithColours(8), TrueColour},
      {"VTE, not a number", env("xterm", {}, {}, "0.52"), WithColours(8), Ansi16},
      {"VTE's variable under tmux", env("tmux-256color", {}, {}, "7600"), WithColours(256),
       Palette256},
      {"VTE's variable under vt100", env("vt100", {}, {}, "7600"), WithColours(-1), Monochrome},
      {"256 from the entry", env("foot"), WithColours(256), Palette256},
      {"16 from the entry", env("foot"), WithColours(16), Ansi16},
      {"16 for the rxvt family", env("rxvt"), WithColours(8), Ansi16},
      {"8 from the entry", env("linux"), WithColours(8), Ansi8},
      {"none from the entry", env("vt100"), WithColours(-1), Monochrome},
      {"16 for an unknown entry", env("no-such"), std::nullopt, Ansi16},
  };
  for (const ColourSourceCase& test : cases) {
    SCOPED_TRACE(test.what);
    EXPECT_EQ(host::DecideTerminal(test.environment, test.entry).colours, test.expected);
  }
}

TEST(TerminalEnvironment, TakesEachVariableWholeByItsExactName) {
  // The block has the form of a process environment, NAME=value strings ended by a null pointer.
  // TERMINFO_DIRS and TERMX come before TERM, so matching by prefix alone would pick up a wrong
  // value.
  const char* const block[] = {
      "TERMINFO_DIRS=/a::/b", "TERMX=wrong",  "TERM=xterm-256color", "COLORTERM=",
      "VTE_VERSION=7600",     "HOME=/home/u", "PATH=/bin",           nullptr};
  const TerminalEnvironment environment = host::ReadTerminalEnvironment(block);
  EXPECT_EQ(environment.term, "xterm-256color");
  EXPECT_EQ(environment.colorTerm, "");
  // A name that does not occur in the block yields nullopt.
  EXPECT_EQ(environment.xtermVersion, std::nullopt);
  EXPECT_EQ(environment.vteVersion, "7600");
  // TERMINFO_DIRS is present but must not be taken for TERMINFO.
  EXPECT_EQ(environment.places.terminfo, std::nullopt);
  EXPECT_EQ(environment.places.home, "/home/u");
  // The list is kept as one string, with its empty element between the colons; reading the
  // environment does not split it.
  EXPECT_EQ(environment.places.terminfoDirs, "/a::/b");
}

}  // namespace
