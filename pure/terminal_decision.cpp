#include "pure/terminal_decision.h"

#include <initializer_list>
#include <string_view>

namespace host {
namespace {

std::optional<std::string> EnvironmentValue(const char* const* environment, std::string_view name) {
  for (const char* const* entry = environment; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (text.size() > name.size() && text.starts_with(name) && text[name.size()] == '=')
      return std::string(text.substr(name.size() + 1));
  }
  return std::nullopt;
}

bool Is(const std::optional<std::string>& value, std::string_view wanted) {
  return value && *value == wanted;
}

bool IsSet(const std::optional<std::string>& value) {
  return value && !value->empty();
}

// xterm, screen, tmux and rxvt, and their variants ("xterm-256color", "screen.xterm-256color"):
// every emulator of these families shows the 16 ANSI colours, whatever its entry says.
bool InFamily(std::string_view term, std::initializer_list<std::string_view> families) {
  for (std::string_view family : families) {
    if (!term.starts_with(family)) continue;
    if (term.size() == family.size() || term[family.size()] == '-' || term[family.size()] == '.')
      return true;
  }
  return false;
}

bool InSixteenColourFamily(std::string_view term) {
  return InFamily(term, {"xterm", "screen", "tmux", "rxvt"});
}

// TERM as the glob `prefix*`: "xterm*" takes "xterm", "xterm-256color" and "xterms" alike.
bool TermStartsWith(const TerminalEnvironment& environment, std::string_view prefix) {
  return environment.term && environment.term->starts_with(prefix);
}

// A whole decimal number of at most nine digits; nullopt for anything else.
std::optional<int> DecimalNumber(std::string_view text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// xterm's patch number from its XTERM_VERSION ("XTerm(331)").
std::optional<int> XtermPatch(const std::optional<std::string>& version) {
  if (!version || !version->ends_with(')')) return std::nullopt;
  const std::size_t open = version->rfind('(');
  if (open == std::string::npos) return std::nullopt;
  return DecimalNumber(std::string_view(*version).substr(open + 1, version->size() - open - 2));
}

// xterm from patch 331 on and VTE from 3600 (0.36) on show 24-bit colour. Their version
// variables count only while TERM still names the xterm family that these terminals set: a TERM
// set by hand (vt100) or by a multiplexer run inside them says what the terminal is now.
bool EmulatorVersionShowsDirectColour(const TerminalEnvironment& environment) {
  if (!TermStartsWith(environment, "xterm")) return false;
  const std::optional<int> patch = XtermPatch(environment.xtermVersion);
  const std::optional<int> vte =
      environment.vteVersion ? DecimalNumber(*environment.vteVersion) : std::nullopt;
  return (patch && *patch >= 331) || (vte && *vte >= 3600);
}

// COLORTERM as emulators set it. GNU screen copies it from the terminal it runs in, and before
// version 5 shows no 24-bit colour at all, so under TERM=screen* it says nothing.
bool AnnouncesDirectColour(const TerminalEnvironment& environment) {
  if (TermStartsWith(environment, "screen")) return false;
  return Is(environment.colorTerm, "truecolor") || Is(environment.colorTerm, "24bit");
}

// The colours below 24-bit: the entry's count, lifted to 256 for an xterm (whose own TERM=xterm
// entry claims 8, yet it shows the 256) and to 16 for the families whose every emulator shows
// SGR 90-97. An unknown entry gets the 16 that nearly every emulator has.
ColourMode PaletteColours(const TerminalEnvironment& environment, const TerminfoEntry* entry) {
  const bool xterm = TermStartsWith(environment, "xterm") && IsSet(environment.xtermVersion);
  if ((entry != nullptr && entry->colors >= 256) || xterm) return ColourMode::Palette256;
  if (entry == nullptr || entry->colors >= 16 || InSixteenColourFamily(*environment.term))
    return ColourMode::Ansi16;
  if (entry->colors >= 8) return ColourMode::Ansi8;
  return ColourMode::Monochrome;
}

// 24-bit colour only from what the terminal says about itself, and only where TERM names a
// terminal with colour.
ColourMode DecideColours(const TerminalEnvironment& environment, const TerminfoEntry* entry) {
  if (entry != nullptr && (entry->rgb || entry->tc)) return ColourMode::TrueColour;
  const ColourMode palette = PaletteColours(environment, entry);
  if (palette == ColourMode::Monochrome) return palette;
  if (AnnouncesDirectColour(environment) || EmulatorVersionShowsDirectColour(environment))
    return ColourMode::TrueColour;
  return palette;
}

// Text only, not one escape sequence.
DetectedTerminal PlainTerminal() {
  DetectedTerminal profile;
  profile.colours = ColourMode::Monochrome;
  profile.caps = {.cursorAddressing = false,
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
                  .deleteCharacters = false};
  return profile;
}

// GNU screen and tmux: multiplexers whose erase takes their own default colours, not the
// background in force.
bool IsMultiplexer(std::string_view term) {
  return InFamily(term, {"screen", "tmux"});
}

// A terminal whose entry is missing (most often on a remote machine) gets what nearly every
// emulator has: the xterm forms, erasing in the background colour (bce) and scrolling included.
// Only a multiplexer's name keeps the erase out, since a wrong bce would show wrong colours.
TerminalFeatures CommonEmulatorFeatures(std::string_view term) {
  const bool erases = !IsMultiplexer(term);
  return {.cursorAddressing = true,
          .alternateScreen = true,
          .autowrapControl = true,
          .hideCursor = true,
          .blink = true,
          .bold = true,
          .reverse = true,
          .underline = true,
          .eraseCharacters = erases,
          .backColourErase = erases,
          .columnAddress = true,
          .rowAddress = true,
          .lateWrap = true};
}

TerminalFeatures EntryFeatures(const TerminfoEntry& entry) {
  return {.cursorAddressing = entry.cup && entry.cupIsCsiForm,
          .alternateScreen = entry.smcup && entry.rmcup,
          .autowrapControl = entry.smam && entry.rmam,
          .hideCursor = entry.civis,
          .blink = entry.blink,
          .bold = entry.bold,
          .reverse = entry.rev,
          .underline = entry.smul,
          .eraseCharacters = entry.ech,
          .backColourErase = entry.bce,
          .columnAddress = entry.hpa,
          .rowAddress = entry.vpa,
          .lateWrap = entry.xenl,
          .scrollRegion = entry.csr,
          .index = entry.ind,
          .reverseIndex = entry.ri,
          .indexCount = entry.indn,
          .reverseIndexCount = entry.rin,
          .insertLine = entry.il1,
          .deleteLine = entry.dl1,
          .insertLines = entry.il,
          .deleteLines = entry.dl,
          .eraseBelow = entry.ed,
          .insertCharacter = entry.ich1,
          .deleteCharacter = entry.dch1,
          .insertCharacters = entry.ich,
          .deleteCharacters = entry.dch};
}

}  // namespace

bool NamesPlainTerminal(const std::optional<std::string>& term) {
  return !IsSet(term) || *term == "dumb";
}

TerminalEnvironment ReadTerminalEnvironment(const char* const* environment) {
  TerminalEnvironment result;
  result.term = EnvironmentValue(environment, "TERM");
  result.colorTerm = EnvironmentValue(environment, "COLORTERM");
  result.xtermVersion = EnvironmentValue(environment, "XTERM_VERSION");
  result.vteVersion = EnvironmentValue(environment, "VTE_VERSION");
  result.places.terminfo = EnvironmentValue(environment, "TERMINFO");
  result.places.home = EnvironmentValue(environment, "HOME");
  result.places.terminfoDirs = EnvironmentValue(environment, "TERMINFO_DIRS");
  return result;
}

DetectedTerminal DecideTerminal(const TerminalEnvironment& environment,
                                const std::optional<TerminfoEntry>& entry) {
  if (NamesPlainTerminal(environment.term)) return PlainTerminal();
  const TerminfoEntry* known = entry ? &*entry : nullptr;
  DetectedTerminal profile;
  profile.caps =
      known != nullptr ? EntryFeatures(*known) : CommonEmulatorFeatures(*environment.term);
  if (!profile.caps.cursorAddressing) return PlainTerminal();
  profile.colours = DecideColours(environment, known);
  return profile;
}

}  // namespace host
