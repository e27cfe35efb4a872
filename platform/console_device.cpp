#include "platform/console_device.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstring>
#include <string>

#include "platform/process.h"
#include "platform/screen_renderer.h"
#include "platform/signal_table.h"
#include "platform/terminal_capabilities.h"
#include "platform/video_memory.h"

namespace host {
namespace {

// ---- The view ----

// Closed: no device (the model alone). Line: console text at the terminal's cursor. Screen: the
// terminal mirrors the whole model. Plain: no terminal; finished lines to stderr.
enum class ViewKind { Closed, Line, Screen, Plain };
ViewKind View = ViewKind::Closed;

int Terminal = -1;
TerminalTraits Traits;
// A terminal without cursor addressing gets text alone, never an escape sequence: lines
// rewritten with CR, each screen printed as its rows of glyphs.
bool TextOnly = false;
std::string ShownText;     // text only: the glyphs on the terminal's current line
std::string PrintedFrame;  // text only: the rows of the screen last printed
// Text only: the model as the line view last showed it. The operation that switches to the
// whole screen prints only what it changed: a cursor move prints nothing, a frame the frame.
std::array<std::uint8_t, ScreenBytes> LineViewCells{};
// A screen update waits while typed-ahead keys wait, so a burst of keys costs one update.
bool ScreenHeld = false;
// The screen view was left for the shell while the program waits in the background; the next
// redraw enters it again.
bool ScreenGivenBack = false;
std::uint8_t LineAttribute = 0x07;  // cells in it are drawn in the terminal's default colours
ShownLine Line;
int LineRow = 0;             // model row that the terminal's current line shows
bool LineRowFollows = true;  // a line feed was sent: the next row shown is the cursor's
ShownScreen Shown;
std::string Output;
// The whole screen drawn afresh with a colour change at every cell takes under 100 KB. Set aside
// at the open, so that presenting asks for no memory: a program short of it fails where it asks
// for memory itself, not in the middle of a frame or the end steps.
constexpr std::size_t OutputReserve = 128 * 1024;

// The sequences that switch to mirroring the whole screen and back, and that leave line mode,
// made at the open from what the terminal has: the end undoes exactly what was sent.
std::string EnterScreenBytes;
std::string LeaveScreenBytes;
std::string LeaveLineBytes;

// ---- The terminal's modes ----

struct termios SavedTermios;
bool HaveSavedTermios = false;
bool TerminalSetUp = false;
struct termios RawTermios;  // the modes set, while TerminalSetUp

// ---- Signals: the handlers only record, the main flow acts ----

int WakePipe[2] = {-1, -1};
volatile sig_atomic_t SignalsArrived = 0;
volatile sig_atomic_t ResizeArrived = 0;
volatile sig_atomic_t StopArrived = 0;
volatile sig_atomic_t ContinueArrived = 0;
void (*InterruptHandler)() = nullptr;
bool HandlersInstalled = false;

// ---- The keyboard ----

constexpr int QueueCapacity = 16;
BiosKey KeyQueue[QueueCapacity];
volatile sig_atomic_t QueueHead = 0;  // next to take; written by the main flow
volatile sig_atomic_t QueueTail = 0;  // next free; written by the signal handler
std::uint8_t TypedBytes[64];
std::size_t TypedLength = 0;
constexpr int EscapeWaitMilliseconds = 30;
constexpr int IdleWakeMilliseconds = 500;  // re-checks the system's break between keys

// Writes all of `bytes`: a write that a signal interrupts is completed, since a half-sent
// sequence would leave the terminal in a wrong state. A terminal that is gone takes nothing.
void WriteAll(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    ssize_t written = write(fd, bytes, length);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EAGAIN) {
      struct pollfd wait = {fd, POLLOUT, 0};
      poll(&wait, 1, 100);
      continue;
    }
    if (written <= 0) return;
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
}

void FlushOutput() {
  if (Output.empty()) return;
  int fd = View == ViewKind::Plain ? STDERR_FILENO : Terminal;
  if (fd >= 0) WriteAll(fd, Output.data(), Output.size());
  Output.clear();
}

void WakeMainFlow() {
  SignalsArrived = 1;
  char byte = 0;
  ssize_t ignored = write(WakePipe[1], &byte, 1);
  (void)ignored;
}

void OnInterrupt(int) {
  int saved = errno;
  if (InterruptHandler != nullptr) InterruptHandler();
  QueueKeyFromSignal(BiosKey{0, 0});  // the Ctrl-Break key
  WakeMainFlow();
  errno = saved;
}

// Resize, Ctrl-Z and continue: each only records its arrival for the main flow.
void OnTerminalSignal(int signal) {
  int saved = errno;
  if (signal == SIGWINCH) ResizeArrived = 1;
  if (signal == SIGTSTP) StopArrived = 1;
  if (signal == SIGCONT) ContinueArrived = 1;
  WakeMainFlow();
  errno = saved;
}

SignalSetting ConsoleSignals[] = {
    {SIGINT, OnInterrupt},
    {SIGWINCH, OnTerminalSignal},
    {SIGTSTP, OnTerminalSignal},
    {SIGCONT, OnTerminalSignal},
    // Writing to the terminal from the background must never stop the program.
    {SIGTTOU, SIG_IGN},
};

void InstallConsoleHandlers() {
  InstallSignalTable(ConsoleSignals);
  HandlersInstalled = true;
}

void RestoreConsoleHandlers() {
  if (!HandlersInstalled) return;
  RestoreSignalTable(ConsoleSignals);
  HandlersInstalled = false;
}

bool OpenWakePipe() {
  if (pipe(WakePipe) != 0) return false;
  for (int fd : WakePipe) {
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    fcntl(fd, F_SETFL, O_NONBLOCK);
  }
  return true;
}

void DrainWakePipe() {
  char bytes[64];
  while (read(WakePipe[0], bytes, sizeof bytes) > 0) {
  }
}

void CloseWakePipe() {
  for (int& fd : WakePipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

// ---- Terminal set-up ----

bool InForeground() {
  return tcgetpgrp(Terminal) == getpgrp();
}

// What a crash must put back: the sequences that leave the current view, and the saved modes.
void UpdateCrashRestore() {
  if (!HaveSavedTermios) return;
  SetCrashRestore(Terminal, View == ViewKind::Screen ? LeaveScreenBytes : LeaveLineBytes,
                  &SavedTermios);
}

// Raw mode on a copy of the modes the user had. A program in the background leaves the
// terminal alone until it is brought to the foreground.
void SetUpTerminal() {
  if (Terminal < 0 || TerminalSetUp || !InForeground()) return;
  if (!HaveSavedTermios) {
    if (tcgetattr(Terminal, &SavedTermios) != 0) return;
    HaveSavedTermios = true;
  }
  struct termios raw = SavedTermios;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);  // keys arrive one by one, not by lines
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO);    // a PC keyboard does not echo
  raw.c_lflag |= ISIG;                            // Ctrl-C stays SIGINT: the Ctrl-Break
  raw.c_lflag |= NOFLSH;                          // Ctrl-C cuts no sequence typed half way
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON);    // Ctrl-S and Ctrl-Q are keys, not flow control
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL);   // Enter reads as CR, as on the PC
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // TCSANOW: keys typed ahead stay queued.
  if (tcsetattr(Terminal, TCSANOW, &raw) != 0) return;
  RawTermios = raw;
  TerminalSetUp = true;
  UpdateCrashRestore();
}

void RestoreTerminalModes() {
  if (!TerminalSetUp) return;
  tcsetattr(Terminal, TCSANOW, &SavedTermios);
  TerminalSetUp = false;
}

void ReadTerminalSize() {
  struct winsize size = {};
  if (ioctl(Terminal, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    Traits.width = size.ws_col;
    Traits.height = size.ws_row;
  } else {
    Traits.width = ScreenColumns;
    Traits.height = ScreenRows;
  }
}

// Alternate screen, autowrap off, then a cleared screen to draw afresh; leaving resets the
// colours, shows the cursor, turns autowrap on and leaves the alternate screen, each only where
// the terminal has it. A terminal without cursor addressing gets none of them.
void MakeModeSequences(const TerminalCapabilities& caps) {
  EnterScreenBytes.clear();
  LeaveScreenBytes.clear();
  LeaveLineBytes.clear();
  if (!caps.cursorAddressing) return;
  if (caps.alternateScreen) EnterScreenBytes += "\x1b[?1049h";
  if (caps.autowrapControl) EnterScreenBytes += "\x1b[?7l";
  EnterScreenBytes += "\x1b[0m\x1b[2J";
  LeaveLineBytes = "\x1b[?2026l\x1b[0m";
  if (caps.hideCursor) LeaveLineBytes += "\x1b[?25h";
  LeaveScreenBytes = LeaveLineBytes;
  if (caps.autowrapControl) LeaveScreenBytes += "\x1b[?7h";
  if (caps.alternateScreen) LeaveScreenBytes += "\x1b[?1049l";
}

GlyphSet DetectGlyphs() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0 ? GlyphSet::Utf8
                                                                  : GlyphSet::Ascii;
}

// What the terminal can show, decided once at the open: the glyphs by the locale, and with a
// terminal its colours, what it has (its terminfo entry) and its size. Plain text on standard
// error needs the glyphs alone.
void DecideTerminalTraits(bool haveTerminal) {
  Traits.glyphs = DetectGlyphs();
  if (!haveTerminal) return;
  TerminalProfile profile = DetectTerminalProfile(ReadTerminalEnvironment(EnvironmentBlock()));
  Traits.colours = profile.colours;
  Traits.caps = profile.caps;
  TextOnly = !profile.caps.cursorAddressing;
  MakeModeSequences(profile.caps);
  ReadTerminalSize();
}

// ---- Presenting ----

const std::uint8_t* ModelRow(int row) {
  return VideoMemory + CellOffset(row, 0);
}

int ShownColumn(std::uint8_t column) {
  return std::min<int>(column, ScreenColumns - 1);
}

// ---- Text only: a terminal without cursor addressing ----

// `row` of the model as plain text: its glyphs, trailing blanks dropped.
std::string RowText(const std::uint8_t* row) {
  std::string text;
  AppendPlainLine(row, Traits.glyphs, text);
  text.pop_back();  // the line end
  return text;
}

// The columns that `text` takes: one per glyph (UTF-8 continuation bytes take none).
std::size_t TextColumns(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  }));
}

// Brings the terminal's current line to `text`: only what was added when the line just grew;
// else CR and the whole line again, with blanks over what the old line had beyond it. The same
// text sends nothing. `ShownText` holds what the line shows up to the terminal's cursor.
void RewriteTextLine(const std::string& text) {
  std::string_view shown = ShownText;
  while (shown.size() > text.size() && shown.back() == ' ') shown.remove_suffix(1);
  if (shown == text) return;
  if (text.starts_with(ShownText)) {
    Output.append(text, ShownText.size());
    ShownText = text;
    return;
  }
  std::size_t blanks = TextColumns(ShownText) - std::min(TextColumns(ShownText), TextColumns(text));
  Output += '\r';
  Output += text;
  Output.append(blanks, ' ');
  ShownText = text + std::string(blanks, ' ');
}

// Ends the terminal's current line, so that what comes next starts on a line of its own.
void EndTextLine() {
  Output += "\r\n";
  ShownText.clear();
}

// The 25 rows of `screen` (ScreenBytes bytes) as lines of text.
std::string ScreenText(const std::uint8_t* screen) {
  std::string text;
  for (int row = 0; row < ScreenRows; ++row) {
    text += RowText(screen + row * RowBytes);
    text += "\r\n";
  }
  return text;
}

// Prints the model as its 25 rows of glyphs, without colour, when they differ from the rows
// printed last. A blank screen (the program's clearing) prints nothing.
void PrintScreen() {
  std::string frame = ScreenText(VideoMemory);
  if (frame == PrintedFrame) return;
  PrintedFrame = frame;
  if (frame.find_first_not_of("\r\n") != std::string::npos) Output += frame;
}

// ---- Line and screen mode ----

// In line mode the terminal's current line follows the cursor's row by relative moves (on a
// text-only terminal a new line); `cells` is that row of the model.
void FollowRow(std::uint8_t row, const std::uint8_t* cells) {
  if (LineRowFollows) {
    LineRow = row;
    LineRowFollows = false;
    return;
  }
  if (row == LineRow) return;
  if (TextOnly) {
    EndTextLine();
    LineRow = row;
    return;
  }
  int rows = row - LineRow;
  Output += "\x1b[" + std::to_string(rows < 0 ? -rows : rows) + (rows < 0 ? "A" : "B");
  LineRow = row;
  // The line moved to was drawn before: the terminal shows that row of the model.
  std::memcpy(Line.cells.data(), cells, RowBytes);
}

void PresentLine() {
  std::uint8_t row, column;
  ReadCursor(row, column);
  FollowRow(row, ModelRow(row));
  if (TextOnly) {
    RewriteTextLine(RowText(ModelRow(LineRow)));
    return;
  }
  RenderLineUpdate(Line, ModelRow(LineRow), ShownColumn(column), LineAttribute, Traits, Output);
}

// True when a key is already waiting: queued, typed and not yet decoded, or readable at once.
bool KeyWaiting() {
  if (QueueHead != QueueTail || TypedLength > 0) return true;
  struct pollfd typed = {Terminal, POLLIN, 0};
  return poll(&typed, 1, 0) > 0 && (typed.revents & POLLIN) != 0;
}

// Shows the model on the whole screen. With `mayHold`, the update waits while a typed-ahead key
// waits: the key read that finds none shows it, so a burst of keys costs one update.
void PresentScreen(bool mayHold) {
  if (ScreenGivenBack) return;  // the shell's screen: the redraw that takes it back shows all
  ScreenHeld = mayHold && KeyWaiting();
  if (ScreenHeld) return;
  if (TextOnly) {
    PrintScreen();
    return;
  }
  std::uint8_t row, column;
  ReadCursor(row, column);
  RenderScreenUpdate(Shown, VideoMemory, row, column, Traits, Output);
}

void RedrawScreen() {
  Output += EnterScreenBytes;
  ScreenGivenBack = false;
  Shown = ShownScreen{};
  PrintedFrame.clear();
  PresentScreen(false);
}

// ---- Ctrl-Z, continue and resize, acted on in the main flow ----

// Before a key read stops the program in the background, the shell gets its screen back (the
// normal screen, the cursor, autowrap), as before a Ctrl-Z stop; the continue redraws.
void GiveScreenBack() {
  if (View != ViewKind::Screen || TextOnly || ScreenGivenBack) return;
  Output += LeaveScreenBytes;
  FlushOutput();
  ScreenGivenBack = true;
}

void SuspendForStop() {
  GiveScreenBack();
  if (View == ViewKind::Line) Output += LeaveLineBytes;
  FlushOutput();
  RestoreTerminalModes();
  SetSignalHandler(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);  // stops here until continued
  SetSignalHandler(SIGTSTP, OnTerminalSignal);
  ContinueArrived = 1;
}

// True when the terminal still has the raw modes the program set.
bool ModesStillSet() {
  struct termios now;
  if (!TerminalSetUp || tcgetattr(Terminal, &now) != 0) return false;
  return now.c_iflag == RawTermios.c_iflag && now.c_oflag == RawTermios.c_oflag &&
         now.c_lflag == RawTermios.c_lflag && now.c_cc[VMIN] == RawTermios.c_cc[VMIN] &&
         now.c_cc[VTIME] == RawTermios.c_cc[VTIME];
}

// A continue sets the terminal up and redraws only when the terminal may have been someone
// else's meanwhile. Not every stop can be caught (SIGSTOP from outside), so the terminal tells:
// before its own Ctrl-Z stop the program gave the modes back itself, and after a stop from
// outside a job-control shell that took the terminal has put its own modes on it (bash, zsh
// and fish do; a shell that leaves the raw modes alone cannot be told from no stop at all). A
// continue that finds the raw modes still there (a SIGCONT that no stop came before) changes
// nothing on the screen.
void ResumeAfterContinue() {
  if (ModesStillSet()) return;
  TerminalSetUp = false;
  SetUpTerminal();
  if (View == ViewKind::Line) {
    // The shell wrote its own lines meanwhile: the current row is drawn again on a fresh line.
    ResetShownLine(Line, LineAttribute);
    ShownText.clear();
    PresentLine();
    FlushOutput();
  }
  // Continued in the background (bg), the screen waits for the continue that brings it back.
  if (View == ViewKind::Screen && InForeground()) {
    ReadTerminalSize();
    RedrawScreen();
    FlushOutput();
  }
}

// A text-only terminal prints no screen again for its size.
void ResizeView() {
  ReadTerminalSize();
  if (View == ViewKind::Screen && !TextOnly) {
    RedrawScreen();
    FlushOutput();
  }
}

bool TakeQueuedKey(BiosKey& key) {
  if (QueueHead == QueueTail) return false;
  key = KeyQueue[QueueHead];
  QueueHead = (QueueHead + 1) % QueueCapacity;
  return true;
}

// Reads what the terminal has typed; false when the terminal is gone.
bool ReadTypedBytes() {
  if (TypedLength == sizeof TypedBytes) return true;
  ssize_t got = read(Terminal, TypedBytes + TypedLength, sizeof TypedBytes - TypedLength);
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (got <= 0) return false;
  TypedLength += static_cast<std::size_t>(got);
  return true;
}

void DropTypedBytes(std::size_t count) {
  std::memmove(TypedBytes, TypedBytes + count, TypedLength - count);
  TypedLength -= count;
}

// Waits up to `milliseconds` (-1: no limit) for typed bytes or a signal; true when bytes came,
// false when the time ran out or a signal came first.
bool WaitForTyping(int milliseconds) {
  struct pollfd waits[2] = {{Terminal, POLLIN, 0}, {WakePipe[0], POLLIN, 0}};
  int ready = poll(waits, 2, milliseconds);
  if (ready <= 0) return false;
  if (waits[1].revents != 0) DrainWakePipe();
  return (waits[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

// Waits up to `milliseconds` for typed bytes, all of that time: a signal inside the wait (a
// resize, a continue) lets it go on for the time that is left. True when bytes came.
bool WaitWholeTimeForTyping(int milliseconds) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    if (WaitForTyping(static_cast<int>(left))) return true;
  }
}

// Decodes the typed bytes into a key; waits the short while that tells a lone Esc from a sequence.
bool DecodeTypedKey(BiosKey& key) {
  while (TypedLength > 0) {
    std::span<const std::uint8_t> bytes(TypedBytes, TypedLength);
    DecodeResult result = DecodeKey(bytes, false);
    if (result.status == DecodeStatus::NeedMore) {
      if (WaitWholeTimeForTyping(EscapeWaitMilliseconds) && ReadTypedBytes()) continue;
      result = DecodeKey(std::span<const std::uint8_t>(TypedBytes, TypedLength), true);
    }
    DropTypedBytes(result.consumed);
    if (result.status == DecodeStatus::Key) {
      key = result.key;
      return true;
    }
  }
  return false;
}

// With no keyboard, a key read is a break.
BiosKey KeyboardGone() {
  if (InterruptHandler != nullptr) InterruptHandler();
  return BiosKey{0, 0};
}

// ---- The model's changes, taken in order ----

// A finished row in line mode: what the line still lacks, then the line end.
void ShowFinishedLine(const ConsoleChange& change) {
  FollowRow(change.row, change.cells.data());
  if (TextOnly) {
    RewriteTextLine(RowText(change.cells.data()));
    EndTextLine();
    LineRowFollows = true;
    return;
  }
  RenderLineUpdate(Line, change.cells.data(), ShownColumn(change.column), LineAttribute, Traits,
                   Output);
  Output += "\r\n";
  ResetShownLine(Line, LineAttribute);
  LineRowFollows = true;
}

void ShowFinishedRow(const ConsoleChange& change) {
  if (View == ViewKind::Plain) AppendPlainLine(change.cells.data(), Traits.glyphs, Output);
  if (View == ViewKind::Line) ShowFinishedLine(change);
}

void Ring() {
  if (View == ViewKind::Line || View == ViewKind::Screen) Output += '\a';
}

// Sends what the terminal's current line still lacks, leaving the cursor where it is: the move
// that switches to the whole screen is the model's, not the line's.
void FinishLineInPlace() {
  if (LineRowFollows) return;
  if (TextOnly) {
    // The screen is printed below the line, never over it.
    RewriteTextLine(RowText(ModelRow(LineRow)));
    if (!ShownText.empty()) EndTextLine();
    return;
  }
  RenderLineUpdate(Line, ModelRow(LineRow), Line.column, LineAttribute, Traits, Output);
}

// From now on the terminal mirrors the whole screen (the alternate screen where there is one).
void SwitchToScreen() {
  FinishLineInPlace();
  View = ViewKind::Screen;
  UpdateCrashRestore();
  if (!TextOnly) {
    RedrawScreen();
    return;
  }
  PrintedFrame = ScreenText(LineViewCells.data());
  PresentScreen(false);
}

// The queued changes in the order they happened; true when the model was addressed as a whole.
bool TakeConsoleChanges() {
  for (const ConsoleChange& change : QueuedConsoleChanges()) {
    if (change.kind == ConsoleChange::Kind::Bell) Ring();
    if (change.kind == ConsoleChange::Kind::RowFinished) ShowFinishedRow(change);
  }
  bool addressed = ScreenAddressedMarked();
  ClearConsoleChanges();
  return addressed;
}

// Presents the model's changes; with `mayHold` a screen update may wait for typed-ahead keys.
void PresentChanges(bool mayHold) {
  if (TakeConsoleChanges() && View == ViewKind::Line) {
    SwitchToScreen();
  } else {
    if (View == ViewKind::Line) PresentLine();
    if (View == ViewKind::Screen) PresentScreen(mayHold);
  }
  if (View == ViewKind::Line && TextOnly)
    std::memcpy(LineViewCells.data(), VideoMemory, ScreenBytes);
  FlushOutput();
}

// A held screen update is shown once a key read finds no key waiting.
void ShowHeldScreen() {
  if (!ScreenHeld || KeyWaiting()) return;
  PresentScreen(false);
  FlushOutput();
}

}  // namespace

DosCode OpenConsoleDevice(void (*onInterrupt)()) {
  if (!OpenWakePipe()) return TooManyOpenFiles;
  Output.reserve(OutputReserve);
  InterruptHandler = onInterrupt;
  LineAttribute = ReadAttributeAtCursor() & 0x7F;
  TextOnly = false;
  ShownText.clear();
  PrintedFrame.clear();
  std::memcpy(LineViewCells.data(), VideoMemory, ScreenBytes);
  ScreenHeld = false;
  ScreenGivenBack = false;
  InstallConsoleHandlers();
  Terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  DecideTerminalTraits(Terminal >= 0);
  if (Terminal < 0) {
    View = ViewKind::Plain;
    return NoError;
  }
  View = ViewKind::Line;
  ResetShownLine(Line, LineAttribute);
  LineRowFollows = true;
  SetUpTerminal();
  return NoError;
}

void CloseConsoleDevice() {
  if (View == ViewKind::Closed) return;
  PresentChanges(false);
  if (View == ViewKind::Plain && CursorRowChangedSinceLineFeed()) {
    std::uint8_t row, column;
    ReadCursor(row, column);
    AppendPlainLine(ModelRow(row), Traits.glyphs, Output);
  }
  if (View == ViewKind::Screen && !ScreenGivenBack) Output += LeaveScreenBytes;
  FlushOutput();
  RestoreTerminalModes();
  ClearCrashRestore();
  RestoreConsoleHandlers();
  if (Terminal >= 0) close(Terminal);
  Terminal = -1;
  CloseWakePipe();
  View = ViewKind::Closed;
}

void PresentConsole() {
  PresentChanges(true);
}

void ServiceConsoleSignals() {
  if (SignalsArrived == 0) [[likely]]
    return;
  SignalsArrived = 0;
  if (WakePipe[0] >= 0) DrainWakePipe();
  if (StopArrived != 0) {
    StopArrived = 0;
    SuspendForStop();
  }
  if (ContinueArrived != 0) {
    ContinueArrived = 0;
    ResumeAfterContinue();
  }
  if (ResizeArrived != 0) {
    ResizeArrived = 0;
    ResizeView();
  }
}

BiosKey ReadBiosKey() {
  if (View != ViewKind::Line && View != ViewKind::Screen) return KeyboardGone();
  PresentConsole();
  for (;;) {
    ServiceConsoleSignals();
    PollSystemBreak();
    BiosKey key;
    if (TakeQueuedKey(key)) return key;
    if (DecodeTypedKey(key)) return key;
    ShowHeldScreen();
    // In the background the read itself stops the program (SIGTTIN) until it is brought back;
    // waiting for input first would leave it running, since the shell takes what is typed.
    if (!InForeground()) {
      GiveScreenBack();
      if (!ReadTypedBytes()) return KeyboardGone();
      continue;
    }
    if (WaitForTyping(IdleWakeMilliseconds) && !ReadTypedBytes()) return KeyboardGone();
  }
}

void QueueKeyFromSignal(BiosKey key) {
  int next = (QueueTail + 1) % QueueCapacity;
  if (next == QueueHead) return;  // full: the key is lost, as on a full BIOS buffer
  KeyQueue[QueueTail] = key;
  QueueTail = next;
}

void FlushKeyboard() {
  QueueHead = QueueTail;
  TypedLength = 0;
  if (Terminal >= 0) tcflush(Terminal, TCIFLUSH);
}

}  // namespace host
