#pragma once
// A private tmux server with one 80x26 pane: runs a shell command in a real terminal emulator,
// types keys into it and reads back what the pane shows, cell by cell.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/temp_directory.h"

namespace e2e {

// A colour as the terminal holds it: the terminal's default, an index into its palette, or RGB.
struct Colour {
  enum class Kind { Default, Palette, Rgb };
  Kind kind = Kind::Default;
  std::uint32_t value = 0;  // palette index, or 0xRRGGBB

  static Colour Rgb(std::uint32_t rgb) { return {Kind::Rgb, rgb}; }
  static Colour Palette(std::uint32_t index) { return {Kind::Palette, index}; }
  bool operator==(const Colour&) const = default;
};

std::string Describe(const Colour& colour);

struct Cell {
  char32_t ch = U' ';
  Colour fg;
  Colour bg;
  bool blink = false;
  bool bold = false;
  bool underline = false;
  bool reverse = false;
};

// Whether `got` shows `want` to the eye: the same glyph (a space and a no-break space are two),
// the same background, reverse video and underline always (the background shows in a blink's
// off phase and at a block's edges), the same foreground, bold and blink wherever the glyph has
// ink.
bool LooksTheSame(const Cell& want, const Cell& got);

// One capture of the pane: rows of cells, each as wide as the pane.
class Screen {
 public:
  // Reads the output of `capture-pane -p -e -N`: UTF-8 text with SGR sequences, one line a row.
  static Screen Parse(std::string_view capture, int columns);

  int Rows() const { return static_cast<int>(rows_.size()); }
  const Cell& At(int row, int col) const;
  // The row's characters in UTF-8, trailing blanks dropped.
  std::string Text(int row) const;
  // Every row's text, from the top; trailing empty rows dropped.
  std::vector<std::string> Lines() const;

 private:
  std::vector<std::vector<Cell>> rows_;
};

std::string ToUtf8(char32_t ch);

// Runs argv (looked up in PATH) with standard input on /dev/null; returns its exit code (-1 when
// it could not run). Standard output goes into `output` when given, standard error is dropped.
int RunTool(const std::vector<std::string>& argv, std::string* output = nullptr);

// `text` quoted for the shell.
std::string Quote(const std::string& text);
// The whole content of a file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
// Writes `bytes` as the whole file, making its directory first.
void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Polls `done` every few milliseconds until it is true (returns true) or `timeout` has passed.
bool WaitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

class TmuxSession {
 public:
  static constexpr int Columns = 80;
  static constexpr int Rows = 26;

  // Whether a tmux binary can be run.
  static bool Available();

  TmuxSession();
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Starts the server and runs `command` with /bin/sh in its only pane (of `columns` x `rows`),
  // with LC_ALL=C.UTF-8,
  // TERM=tmux-256color, COLORTERM=truecolor and the status bar off. Returns false on failure.
  bool Start(const std::string& command, int columns = Columns, int rows = Rows);

  // Sends one key by its tmux name ("Escape", "Up", "F1", "KP+", "M-x", "C-c", "+").
  void SendKey(const std::string& name);
  // Types text literally.
  void SendText(const std::string& text);
  // Gives the window a new size, as a user resizing the terminal window would.
  void Resize(int columns, int rows);
  // Appends every byte the pane's program sends from now on to the file at `path`.
  void RecordOutput(const std::string& path);

  // What the pane shows now (the alternate screen while it is on).
  Screen Capture() const;
  // The normal screen kept behind the alternate screen; empty while the alternate screen is off.
  Screen CaptureBehindAlternate() const;
  // The scrollback and the visible screen as plain text.
  std::string ScrollbackText() const;

  // A tmux format evaluated for the pane, e.g. "#{alternate_on}".
  std::string Query(const std::string& format) const;
  bool AlternateScreenOn() const { return Query("#{alternate_on}") == "1"; }
  bool CursorVisible() const { return Query("#{cursor_flag}") == "1"; }

 private:
  std::vector<std::string> Command(std::vector<std::string> arguments) const;

  TempDirectory socketDirectory_;
  std::string socket_;
  bool started_ = false;
};

}  // namespace e2e
