/*
 * Drives a program inside a private tmux server and turns what its pane shows into a grid of cells
 * for the tests to compare. Start brings up the server and its session; the key, resize, capture
 * and query calls then each run one tmux client through RunTool, addressed to the same socket and
 * session, so they need a successful Start first. Captured text goes through Screen::Parse, which
 * follows the colour sequences with a Pen and stamps that state on each character. The destructor
 * stops the server.
 */
#include "tests/e2e/tmux_session.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/utf8_decoder.h"

extern char** environ;

namespace e2e {
namespace {

// The session's name: Start creates it with -s and the later commands find it with -t.
constexpr char Target[] = "main";
// Screen::At returns a reference to this for positions off the grid, so it has to outlive the
// call.
const Cell BlankCell{};

// The SGR state while a capture is read.
struct Pen {
  Colour fg;
  Colour bg;
  bool blink = false;
  bool bold = false;
  bool underline = false;
  bool reverse = false;
};

// Applies an extended colour (38/48 followed by 5;n or 2;r;g;b); returns how many parameters
// after the introducer it used.
std::size_t ExtendedColour(const std::vector<int>& params, std::size_t at, Colour& colour) {
  // For 38;5;196, at points to the 5: the colour becomes palette 196 and the 2 returned carries
  // ApplySgr's index on to the 196.
  if (at + 1 < params.size() && params[at] == 5) {
    colour = Colour::Palette(static_cast<std::uint32_t>(params[at + 1]));
    return 2;
  }
  // For 2;0;0;170 the value is 0x0000AA, red in the high byte, and four parameters are used.
  if (at + 3 < params.size() && params[at] == 2) {
    colour = Colour::Rgb(static_cast<std::uint32_t>((params[at + 1] << 16) | (params[at + 2] << 8) |
                                                    params[at + 3]));
    return 4;
  }
  // An unknown or cut-off form uses up all that is left, or its numbers would be read as codes of
  // their own: the 5 of a bare 38;5 would turn blink on.
  return params.size() - at;
}

// Applies a colour of the 8 or 16 basic ones, or the default; false when p is none of these.
bool ApplyBasicColour(int p, Pen& pen) {
  // The bright ranges follow the basic eight in the palette: 31 gives 1 and 94 gives 94 - 90 + 8 =
  // 12.
  if (p >= 30 && p <= 37)
    pen.fg = Colour::Palette(p - 30);
  else if (p >= 90 && p <= 97)
    pen.fg = Colour::Palette(p - 90 + 8);
  else if (p >= 40 && p <= 47)
    pen.bg = Colour::Palette(p - 40);
  else if (p >= 100 && p <= 107)
    pen.bg = Colour::Palette(p - 100 + 8);
  else if (p == 39)
    pen.fg = Colour{};
  else if (p == 49)
    pen.bg = Colour{};
  else
    return false;
  return true;
}

// Applies bold, underline, blink or reverse video on or off; false when p is none of these.
bool ApplyRendition(int p, Pen& pen) {
  switch (p) {
    case 1:
    case 22:
      pen.bold = p == 1;
      return true;
    case 4:
    case 24:
      pen.underline = p == 4;
      return true;
    // Slow (5) and rapid (6) blink count as one state, which 25 ends.
    case 5:
    case 6:
    case 25:
      pen.blink = p != 25;
      return true;
    case 7:
    case 27:
      pen.reverse = p == 7;
      return true;
    default:
      return false;
  }
}

// Applies the parameters of one SGR sequence; attributes other than these and colour are
// ignored.
void ApplySgr(const std::vector<int>& params, Pen& pen) {
  // The index also moves inside the loop, past the parameters an extended colour used.
  for (std::size_t i = 0; i < params.size(); ++i) {
    const int p = params[i];
    if (ApplyBasicColour(p, pen) || ApplyRendition(p, pen)) continue;
    if (p == 0)
      pen = Pen{};
    else if (p == 38)
      i += ExtendedColour(params, i + 1, pen.fg);
    else if (p == 48)
      i += ExtendedColour(params, i + 1, pen.bg);
  }
}

// Splits the parameters of a CSI sequence ("1;38;2;0;0;170"); an empty parameter is 0.
std::vector<int> SgrParameters(std::string_view text) {
  // Starting with one 0 makes the bare reset ESC[m come out as {0}; likewise "1;;4" gives {1, 0,
  // 4}.
  std::vector<int> params{0};
  for (char c : text) {
    if (c == ';' || c == ':')
      params.push_back(0);
    else if (c >= '0' && c <= '9')
      params.back() = params.back() * 10 + (c - '0');
  }
  return params;
}

// Decodes one UTF-8 sequence at text[at]; advances at. A broken byte gives U+FFFD.
char32_t DecodeCharacter(std::string_view text, std::size_t& at) {
  char32_t point = 0;
  if (DecodeUtf8(text, at, point)) return point;
  // Without this step a broken byte could hold Screen::Parse on the same spot forever.
  ++at;
  return U'\uFFFD';
}

// Skips an escape sequence at text[at] (at points at ESC); applies it when it is SGR.
void ReadEscape(std::string_view text, std::size_t& at, Pen& pen) {
  ++at;
  if (at >= text.size()) return;
  if (text[at] != '[') {
    ++at;
    return;
  }
  // The parameters run up to the final byte, 0x40 to 0x7E, and only the final byte m makes it SGR;
  // other sequences are skipped unapplied.
  const std::size_t start = ++at;
  while (at < text.size() && !(text[at] >= 0x40 && text[at] <= 0x7E)) ++at;
  if (at < text.size() && text[at] == 'm')
    ApplySgr(SgrParameters(text.substr(start, at - start)), pen);
  // Steps over the final byte. In a sequence cut short this leaves at one past the end, so callers
  // must test with < and not with !=.
  ++at;
}

// The tools' environment, with nothing of the terminal the tests started from: a tmux server
// hands its own environment down to the programs in its panes.
std::vector<std::string> ToolEnvironment() {
  // The = belongs to each name: without it TERM would also match other variables that begin so.
  // LC_ALL and TERM are dropped so that the values added below are the only ones.
  constexpr std::string_view Dropped[] = {
      "TMUX=",     "LC_ALL=",        "TERM=",          "COLORTERM=",
      "TERMINFO=", "TERMINFO_DIRS=", "XTERM_VERSION=", "VTE_VERSION="};
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    if (std::ranges::any_of(Dropped, [&](std::string_view name) { return text.starts_with(name); }))
      continue;
    environment.emplace_back(text);
  }
  environment.emplace_back("LC_ALL=C.UTF-8");
  environment.emplace_back("TERM=xterm-256color");
  return environment;
}

// Builds the null-terminated array that posix_spawnp takes for arguments and environment. The
// pointers lead into the given strings, which must stay alive and unchanged while it is used.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Reads until every write end of the pipe is closed. An interrupted read is tried again; another
// error ends the text with what has come so far.
std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0)
      text.append(buffer, static_cast<std::size_t>(got));
    else if (got == 0 || errno != EINTR)
      break;
  }
  return text;
}

std::string TrimLineEnd(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

// On a space or no-break space the text colour, blink and bold are not compared, as there is no
// ink to show them; background, underline and reverse still count. Testing want.ch alone is
// enough, since the characters are equal by then.
bool LooksTheSame(const Cell& want, const Cell& got) {
  if (want.ch != got.ch || want.bg != got.bg || want.reverse != got.reverse ||
      want.underline != got.underline)
    return false;
  const bool ink = want.ch != U' ' && want.ch != U'\u00A0';
  return !ink || (want.fg == got.fg && want.blink == got.blink && want.bold == got.bold);
}

std::string Describe(const Colour& colour) {
  char text[32];
  switch (colour.kind) {
    case Colour::Kind::Default:
      return "default";
    case Colour::Kind::Palette:
      std::snprintf(text, sizeof text, "palette %u", colour.value);
      return text;
    case Colour::Kind::Rgb:
      std::snprintf(text, sizeof text, "%06X", colour.value);
      return text;
  }
  return "?";
}

// Example: U+2588 takes the three-byte branch and becomes E2 96 88, from its top 4, middle 6 and
// low 6 bits.
std::string ToUtf8(char32_t ch) {
  std::string out;
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (ch >> 18));
    out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
  return out;
}

// Every line becomes a row of exactly `columns` cells: a short line leaves default cells at its
// end and characters beyond the width are dropped. Each decoded character fills one cell.
Screen Screen::Parse(std::string_view capture, int columns) {
  Screen screen;
  // Declared outside the loop because colours set on one line hold on the next until changed.
  Pen pen;
  std::size_t at = 0;
  while (at < capture.size()) {
    std::vector<Cell>& row = screen.rows_.emplace_back(static_cast<std::size_t>(columns));
    std::size_t col = 0;
    while (at < capture.size() && capture[at] != '\n') {
      if (capture[at] == '\x1b') {
        ReadEscape(capture, at, pen);
        continue;
      }
      const char32_t ch = DecodeCharacter(capture, at);
      if (col < row.size())
        row[col++] = Cell{ch, pen.fg, pen.bg, pen.blink, pen.bold, pen.underline, pen.reverse};
    }
    // Steps over the newline; one at the very end of the capture therefore adds no empty row.
    ++at;
  }
  return screen;
}

const Cell& Screen::At(int row, int col) const {
  if (row < 0 || row >= Rows() || col < 0 || col >= static_cast<int>(rows_[row].size())) {
    return BlankCell;
  }
  return rows_[row][col];
}

std::string Screen::Text(int row) const {
  std::string text;
  if (row < 0 || row >= Rows()) return text;
  for (const Cell& cell : rows_[row]) text += ToUtf8(cell.ch);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Only empty rows at the bottom go; those between others stay, so an index here is still the
// screen's row number.
std::vector<std::string> Screen::Lines() const {
  std::vector<std::string> lines;
  for (int row = 0; row < Rows(); ++row) lines.push_back(Text(row));
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// Runs a program found on PATH and returns its exit code, or -1 when it could not be started or
// did not exit normally. With a null output its standard output is discarded; when the start
// fails, *output is left as it was.
int RunTool(const std::vector<std::string>& argv, std::string* output) {
  int pipeFds[2];
  // Close-on-exec keeps both pipe ends out of the child, except the copy that dup2 makes as its
  // standard output.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (output != nullptr)
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // Copied because posix_spawnp wants pointers to mutable characters and argv is const.
  std::vector<std::string> arguments = argv;
  std::vector<std::string> environment = ToolEnvironment();
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, arguments[0].c_str(), &actions, nullptr,
                                   Pointers(arguments).data(), Pointers(environment).data());
  posix_spawn_file_actions_destroy(&actions);
  // Our own write end must go first, or ReadAll would never see the end of the pipe.
  close(pipeFds[1]);
  // Read before waiting: a child with more output than the pipe holds would block, and waitpid
  // with it.
  std::string text = ReadAll(pipeFds[0]);
  close(pipeFds[0]);
  if (spawned != 0) return -1;
  if (output != nullptr) *output = std::move(text);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The condition is tested before the clock, so even a zero timeout tries it once.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool TmuxSession::Available() {
  return RunTool({"tmux", "-V"}) == 0;
}

// Members are initialised in the order the class declares them, so socketDirectory_ has to stand
// before socket_.
TmuxSession::TmuxSession() : socket_(socketDirectory_.Path() + "/tmux.sock") {}

TmuxSession::~TmuxSession() {
  if (started_) RunTool(Command({"kill-server"}));
}

// The own socket keeps the tests off any tmux server the user runs, and /dev/null as configuration
// keeps the user's settings out.
std::vector<std::string> TmuxSession::Command(std::vector<std::string> arguments) const {
  std::vector<std::string> argv = {"tmux", "-u", "-S", socket_, "-f", "/dev/null"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

bool TmuxSession::Start(const std::string& command, int columns, int rows) {
  if (socketDirectory_.Path().empty()) return false;
  // Set before the outcome is known: the server may be up even if new-session fails, and the
  // destructor should still stop it.
  started_ = true;
  // Each ";" is an argument of its own, which tmux reads as the end of one command. The options
  // come before new-session so that its first pane already has them: without the status line the
  // pane gets all the rows, and /bin/sh runs the command whatever the user's shell. COLORTERM,
  // dropped by ToolEnvironment, is set anew for the pane.
  return RunTool(Command({"start-server",
                          ";",
                          "set-option",
                          "-g",
                          "status",
                          "off",
                          ";",
                          "set-option",
                          "-g",
                          "default-terminal",
                          "tmux-256color",
                          ";",
                          "set-option",
                          "-g",
                          "default-shell",
                          "/bin/sh",
                          ";",
                          "new-session",
                          "-d",
                          "-x",
                          std::to_string(columns),
                          "-y",
                          std::to_string(rows),
                          "-s",
                          Target,
                          "-e",
                          "LC_ALL=C.UTF-8",
                          "-e",
                          "COLORTERM=truecolor",
                          command})) == 0;
}

void TmuxSession::SendKey(const std::string& name) {
  RunTool(Command({"send-keys", "-t", Target, name}));
}

// With -l the text is typed letter by letter: "Enter" is five characters here, but the key itself
// in SendKey.
void TmuxSession::SendText(const std::string& text) {
  RunTool(Command({"send-keys", "-t", Target, "-l", text}));
}

void TmuxSession::Resize(int columns, int rows) {
  RunTool(Command(
      {"resize-window", "-t", Target, "-x", std::to_string(columns), "-y", std::to_string(rows)}));
}

// tmux hands the command to a shell, hence Quote. Only output from this call on is recorded,
// appended to what the file holds.
void TmuxSession::RecordOutput(const std::string& path) {
  RunTool(Command({"pipe-pane", "-o", "-t", Target, "cat >>" + Quote(path)}));
}

// -e keeps the colour sequences for Parse and -N the trailing spaces, whose background may matter.
Screen TmuxSession::Capture() const {
  std::string text;
  RunTool(Command({"capture-pane", "-p", "-e", "-N", "-t", Target}), &text);
  return Screen::Parse(text, Columns);
}

// -a takes the screen saved while a program uses the alternate one; -q keeps tmux from reporting
// an error when there is none.
Screen TmuxSession::CaptureBehindAlternate() const {
  std::string text;
  RunTool(Command({"capture-pane", "-p", "-e", "-N", "-a", "-q", "-t", Target}), &text);
  return Screen::Parse(text, Columns);
}

// The two dashes stand for the start of the history and the end of the visible screen; without -e
// the text comes plain.
std::string TmuxSession::ScrollbackText() const {
  std::string text;
  RunTool(Command({"capture-pane", "-p", "-S", "-", "-E", "-", "-t", Target}), &text);
  return text;
}

std::string TmuxSession::Query(const std::string& format) const {
  std::string text;
  RunTool(Command({"display-message", "-p", "-t", Target, format}), &text);
  return TrimLineEnd(text);
}

// Makes one shell word of the text. A single quote cannot stand inside single quotes, so it closes
// them, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The directories are made first because opening a stream creates only the file itself; earlier
// contents are replaced.
void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

}  // namespace e2e
