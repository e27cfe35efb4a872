#pragma once
// The terminals the renderer is measured and tried on, as their terminfo entries describe them.
#include <iterator>

#include "pure/render_target.h"

namespace host::testing_terminal {

// The capability sets of the terminals the renderer is tried on, as `infocmp -1` gives them;
// after them lesser terminals of no such entry: two with none of the optional forms, and two
// that move rows only one way each.
struct TerminalKind {
  const char* name;
  ColourMode colours;
  TerminalFeatures caps;
};

inline constexpr TerminalKind TerminalKinds[] = {
    {"xterm-256color, 24-bit", ColourMode::TrueColour, {.insertCharacter = false}},
    {"xterm-256color", ColourMode::Palette256, {.insertCharacter = false}},
    {"xterm", ColourMode::Ansi16, {.insertCharacter = false}},
    {"screen",
     ColourMode::Ansi16,
     {.autowrapControl = false,
      .eraseCharacters = false,
      .backColourErase = false,
      .insertCharacter = false}},
    {"tmux-256color",
     ColourMode::Palette256,
     {.autowrapControl = false,
      .eraseCharacters = false,
      .backColourErase = false,
      .insertCharacter = false}},
    {"linux",
     ColourMode::Ansi8,
     {.alternateScreen = false, .indexCount = false, .reverseIndexCount = false}},
    {"vt100",
     ColourMode::Monochrome,
     {.hideCursor = false,
      .eraseCharacters = false,
      .backColourErase = false,
      .columnAddress = false,
      .rowAddress = false,
      .indexCount = false,
      .reverseIndexCount = false,
      .insertLine = false,
      .deleteLine = false,
      .insertLines = false,
      .deleteLines = false,
      .insertCharacter = false,
      .deleteCharacter = false,
      .insertCharacters = false,
      .deleteCharacters = false}},
    // A TERM that terminfo does not know and that names no multiplexer: the common emulator set.
    {"unknown terminal", ColourMode::Ansi16, {}},
    {"bare 8 colours",
     ColourMode::Ansi8,
     {.autowrapControl = false,
      .hideCursor = false,
      .blink = false,
      .bold = false,
      .eraseCharacters = false,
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
      .deleteCharacters = false}},
    {"bare monochrome",
     ColourMode::Monochrome,
     {.hideCursor = false,
      .blink = false,
      .bold = false,
      .reverse = false,
      .underline = false,
      .eraseCharacters = false,
      .backColourErase = false,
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
      .deleteCharacters = false}},
    {"insert and delete one line, no region",
     ColourMode::Ansi16,
     {.scrollRegion = false,
      .insertLines = false,
      .deleteLines = false,
      .eraseBelow = false,
      .insertCharacters = false,
      .deleteCharacters = false}},
    {"a region and counted scrolls, no bce",
     ColourMode::Palette256,
     {.eraseCharacters = false,
      .backColourErase = false,
      .index = false,
      .reverseIndex = false,
      .insertLine = false,
      .deleteLine = false,
      .insertLines = false,
      .deleteLines = false,
      .insertCharacter = false,
      .deleteCharacter = false}},
};

// The kinds that are real terminals: the first eight.
inline constexpr int RealTerminalKinds = 8;
static_assert(RealTerminalKinds < static_cast<int>(std::size(TerminalKinds)));

}  // namespace host::testing_terminal
