#pragma once
// Compiled terminfo entries (the term(5) file format): the parser over an entry's bytes, and the
// list of files where a terminal's entry may be. Reading those files is the host's.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// What an entry says about the capabilities this layer may use, each under its terminfo name.
// A flag or string is true when the entry has it (absent and cancelled are both false).
struct TerminfoEntry {
  int colors = -1;            // colors#: the number of colours, -1 when the entry gives none
  bool rgb = false;           // extended RGB: direct colour (as a flag, a number or a string)
  bool tc = false;            // extended Tc: tmux's name for direct colour
  bool xenl = false;          // the wrap after the last column waits for the next glyph
  bool bce = false;           // erased cells take the current background
  bool smcup = false;         // enter the alternate screen
  bool rmcup = false;         // leave it
  bool smam = false;          // autowrap on
  bool rmam = false;          // autowrap off
  bool civis = false;         // hide the cursor
  bool cup = false;           // cursor addressing
  bool cupIsCsiForm = false;  // cup is ECMA-48 CUP, "\E[%i%p1%d;%p2%dH", padding aside
  bool blink = false;
  bool bold = false;
  bool rev = false;   // reverse video
  bool smul = false;  // underline
  bool ech = false;   // erase characters
  bool hpa = false;   // column address
  bool vpa = false;   // row address
  bool csr = false;   // scrolling region
  bool ind = false;   // index: scroll up at the region's bottom
  bool ri = false;    // reverse index: scroll down at its top
  bool indn = false;  // index n times
  bool rin = false;   // reverse index n times
  bool il1 = false;   // insert a line
  bool dl1 = false;   // delete a line
  bool il = false;    // insert n lines
  bool dl = false;    // delete n lines
  bool ed = false;    // erase to the end of the screen
  bool ich1 = false;  // insert a character
  bool dch1 = false;  // delete a character
  bool ich = false;   // insert n characters
  bool dch = false;   // delete n characters
  bool operator==(const TerminfoEntry&) const = default;
};

// Parses a compiled entry: the legacy format (magic 0432, 16-bit numbers) or the extended number
// format (magic 01036, 32-bit numbers), with the extended-names section if there is one. A file
// that is not one, is cut short or points outside itself gives nullopt.
std::optional<TerminfoEntry> ParseTerminfo(std::span<const std::uint8_t> bytes);

// The environment variables that steer the search; nullopt where a variable is unset.
struct TerminfoPlaces {
  std::optional<std::string> terminfo;      // TERMINFO
  std::optional<std::string> home;          // HOME, for ~/.terminfo
  std::optional<std::string> terminfoDirs;  // TERMINFO_DIRS
};

// The directories searched, in order, without repeats: $TERMINFO, ~/.terminfo, each element of
// $TERMINFO_DIRS (an empty element stands for the system directories), then the system
// directories /etc/terminfo, /lib/terminfo, /usr/share/terminfo.
std::vector<std::string> TerminfoDirectories(const TerminfoPlaces& places);

// The files that may hold `term`'s entry, in the order they are tried: in each directory, under
// the name's first character and under that character in two hex digits (the layout used on
// file systems that ignore case). No files for a name that is empty, ".", ".." or holds a "/".
std::vector<std::string> TerminfoCandidates(std::string_view term, const TerminfoPlaces& places);

}  // namespace host
