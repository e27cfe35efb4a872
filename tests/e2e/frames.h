#pragma once
// The test pictures and what a terminal must show of them: frames made from a seed, the cell a
// terminal holds for a frame cell at each colour depth, and the checks that wait for the pane
// and for the shell's records of a run (exit status, terminal settings before and after).
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/tmux_session.h"

namespace e2e {

using Bytes = std::vector<std::uint8_t>;

inline constexpr int FrameRows = 25;
inline constexpr int FrameColumns = 80;
inline constexpr int FrameSize = 2 * FrameRows * FrameColumns;

// How a terminal is told the 16 VGA colours; Monochrome: not at all, the attributes shown as a
// PC monochrome monitor shows them (reverse, bold, underline, blink).
enum class ColourDepth { TrueColour, Palette256, Ansi16, Monochrome };

// The characters of a frame: CP437 glyphs from a fixed list, control codes among them (BEL, BS,
// LF, CR, ESC, DEL, C1 CSI would upset the terminal if sent as bytes), or printable ASCII alone.
enum class FrameCharacters { Glyphs, Ascii };

// How a full block that does not blink is drawn: as the viewer draws it, on its foreground so that
// font seams show no other colour, or on its attribute's background (the ANSI export).
enum class FullBlocks { Solid, OwnBackground };

// A frame in which every cell's attribute differs from the same cell of every other seed's
// frame; its 2000 cells hold all 256 attributes and every character of its kind.
Bytes MakeFrame(int seed, FrameCharacters characters = FrameCharacters::Glyphs);

// The cells of the screen's top-left rows x columns that differ from the same part of the
// frame, described; empty when the screen shows it.
std::vector<std::string> FrameDifferences(const Screen& screen, const Bytes& frame,
                                          ColourDepth depth = ColourDepth::TrueColour,
                                          int rows = FrameRows, int columns = FrameColumns,
                                          FullBlocks blocks = FullBlocks::Solid);

// Waits until the pane's top-left rows x columns show the same part of the frame.
testing::AssertionResult ShowsFrame(const TmuxSession& session, const Bytes& frame,
                                    ColourDepth depth = ColourDepth::TrueColour,
                                    int rows = FrameRows, int columns = FrameColumns,
                                    FullBlocks blocks = FullBlocks::Solid);

// Waits until the shell has written the whole of the file (its last line ended); its text.
std::string WaitForFile(const std::string& path);
// The exit status that the shell wrote to `statusFile`, once written.
std::optional<int> WaitForExit(const std::string& statusFile);
// The terminal as the shell had it: normal screen, cursor shown, and the `stty -g` written
// after the run the same as the one written before it.
void ExpectTerminalRestored(const TmuxSession& session, const std::string& sttyBefore,
                            const std::string& sttyAfter);

}  // namespace e2e
