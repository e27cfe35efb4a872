#include "host/console_device.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstring>
#include <iterator>
#include <string>

#include "host/process.h"
#include "host/signal_table.h"
#include "host/terminal_detection.h"
#include "pure/terminal_view.h"
#include "pure/video_memory.h"

namespace host {
namespace {

// ---- The terminal and what it shows ----

int Terminal = -1;
TerminalView View;
std::string Output;
// The whole screen drawn afresh with a colour change at every cell takes under 100 KB. Set aside
// at the open, so that presenting asks for no memory: a program short of it fails where it asks
// for memory itself, not in the middle of a frame or the end steps.
constexpr std::size_t OutputReserve = 128 * 1024;

// ---- The terminal's modes ----

struct termios SavedTermios;
bool HaveSavedTermios = false;
bool TerminalSetUp = false;
struct termios RawTermios;  // the modes set, while TerminalSetUp

// ---- Signals: the handlers only record, the main flow acts ----

volatile sig_atomic_t SignalsArrived = 0;
volatile sig_atomic_t ResizeArrived = 0;
volatile sig_atomic_t StopArrived = 0;
volatile sig_atomic_t ContinueArrived = 0;
void (*InterruptHandler)() = nullptr;

// ---- The keyboard ----

constexpr int QueueCapacity = 16;
BiosKey KeyQueue[QueueCapacity];
volatile sig_atomic_t QueueHead = 0;  // next to take; written by the main flow
volatile sig_atomic_t QueueTail = 0;  // next free; written by the signal handler
std::uint8_t TypedBytes[64];
std::size_t TypedLength = 0;
constexpr int EscapeWaitMilliseconds = 30;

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

// To the terminal, or without one to standard error: a closed view sends nothing.
void FlushOutput() {
  if (Output.empty()) return;
  WriteAll(Terminal >= 0 ? Terminal : STDERR_FILENO, Output.data(), Output.size());
  Output.clear();
}

void OnInterrupt(int) {
  int saved = errno;
  if (InterruptHandler != nullptr) InterruptHandler();
  QueueKeyFromSignal(BiosKey{0, 0});  // the Ctrl-Break key
  errno = saved;
}

// Resize, Ctrl-Z and continue: each only records its arrival for the main flow.
void OnTerminalSignal(int signal) {
  if (signal == SIGWINCH) ResizeArrived = 1;
  if (signal == SIGTSTP) StopArrived = 1;
  if (signal == SIGCONT) ContinueArrived = 1;
  SignalsArrived = 1;
}

SignalSetting ConsoleSignals[] = {
    {SIGINT, OnInterrupt},
    {SIGWINCH, OnTerminalSignal},
    {SIGTSTP, OnTerminalSignal},
    {SIGCONT, OnTerminalSignal},
    // Writing to the terminal from the background must never stop the program.
    {SIGTTOU, SIG_IGN},
};

// ---- Terminal set-up ----

bool InForeground() {
  return tcgetpgrp(Terminal) == getpgrp();
}

// What a crash must put back: the sequences that leave the current view, and the saved modes.
void UpdateCrashRestore() {
  if (!HaveSavedTermios) return;
  SetCrashRestore(Terminal, View.LeaveBytes(), &SavedTermios);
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
  // Every line end is sent as CR LF, and a line feed that scrolls a region keeps its column:
  // output processing must neither add a CR (ONLCR) nor turn CR into LF (OCRNL), drop a CR in
  // the first column (ONOCR) or take LF for CR (ONLRET).
  raw.c_oflag &= ~static_cast<tcflag_t>(ONLCR | OCRNL | ONOCR | ONLRET);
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

TerminalSize ReadTerminalSize() {
  struct winsize size = {};
  if (ioctl(Terminal, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0)
    return {size.ws_col, size.ws_row};
  return {};
}

GlyphSet DetectGlyphs() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0 ? GlyphSet::Utf8
                                                                  : GlyphSet::Ascii;
}

// What the terminal can show: its colours and what it has (its terminfo entry), its size, the
// glyphs by the locale.
RenderTarget DecideRenderTarget(GlyphSet glyphs) {
  DetectedTerminal profile = DetectTerminal(ReadTerminalEnvironment(EnvironmentBlock()));
  RenderTarget traits;
  traits.glyphs = glyphs;
  traits.colours = profile.colours;
  traits.caps = profile.caps;
  TerminalSize size = ReadTerminalSize();
  traits.width = size.width;
  traits.height = size.height;
  return traits;
}

// ---- Presenting ----

ModelState CurrentModel() {
  ModelState model;
  model.memory = VideoMemory;
  ReadCursor(model.cursorRow, model.cursorColumn);
  return model;
}

ModelChanges QueuedChanges() {
  return {QueuedConsoleChanges(), ScreenAddressedMarked()};
}

// True when a key is already waiting: queued, typed and not yet decoded, or readable at once.
bool KeyWaiting() {
  if (QueueHead != QueueTail || TypedLength > 0) return true;
  struct pollfd typed = {Terminal, POLLIN, 0};
  return poll(&typed, 1, 0) > 0 && (typed.revents & POLLIN) != 0;
}

// Presents the model's changes; with `mayHold` a screen update may wait for typed-ahead keys.
// A switch of the view changes what a crash must send, before anything of the new view goes out.
void PresentChanges(bool mayHold) {
  ViewKind before = View.Kind();
  View.Present(CurrentModel(), QueuedChanges(), mayHold ? KeyWaiting : nullptr, Output);
  ClearConsoleChanges();
  if (View.Kind() != before) UpdateCrashRestore();
  FlushOutput();
}

// A held screen update is shown once a key read finds no key waiting.
void ShowHeldScreen() {
  View.ShowHeld(CurrentModel(), KeyWaiting, Output);
  FlushOutput();
}

// ---- Ctrl-Z, continue and resize, acted on in the main flow ----

// Before a key read stops the program in the background, the shell gets its screen back (the
// normal screen, the cursor, autowrap), as before a Ctrl-Z stop; the continue redraws.
void GiveScreenBack() {
  View.GiveScreenBack(Output);
  FlushOutput();
}

void SuspendForStop() {
  View.Suspend(Output);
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
  if (Terminal < 0) return;
  View.Resume(CurrentModel(), InForeground(), ReadTerminalSize(), Output);
  FlushOutput();
}

void ResizeView() {
  View.Resize(CurrentModel(), ReadTerminalSize(), Output);
  FlushOutput();
}

// ---- Keys ----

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

bool TypingArrived(const struct pollfd& typed) {
  return (typed.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

// Waits for typed bytes, or for a signal that the main flow must act on. The signals are held
// from before the checks until the wait itself lets them in, so that none can arrive unnoticed
// between the two: each either comes before the checks or ends the wait. The system's break
// ends the program here. True when bytes came.
bool WaitForTyping() {
  static const sigset_t held = SignalsHeldOutsideWaits();
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &held, &previous);
  PollSystemBreak();
  struct pollfd typed = {Terminal, POLLIN, 0};
  bool arrived = SignalsArrived != 0 || QueueHead != QueueTail;
  int ready = arrived ? 0 : ppoll(&typed, 1, nullptr, &previous);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return ready > 0 && TypingArrived(typed);
}

// Waits up to `milliseconds` for typed bytes, all of that time: a signal inside the wait (a
// resize, a continue) lets it go on for the time that is left. True when bytes came.
bool WaitWholeTimeForTyping(int milliseconds) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    struct pollfd typed = {Terminal, POLLIN, 0};
    if (poll(&typed, 1, static_cast<int>(left)) > 0 && TypingArrived(typed)) return true;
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

// ---- Open and close: a chain of steps, each with its undo, undone in reverse ----

// The controlling terminal, or none (plain text on standard error). A terminal that cannot be
// opened for want of descriptors is a failure, not the absence of one.
DosCode OpenTerminal() {
  Terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (Terminal < 0 && (errno == EMFILE || errno == ENFILE)) return TooManyOpenFiles;
  return NoError;
}

void CloseTerminal() {
  if (Terminal >= 0) close(Terminal);
  Terminal = -1;
}

DosCode InstallConsoleHandlers() {
  InstallSignalTable(ConsoleSignals);
  return NoError;
}

void RestoreConsoleHandlers() {
  RestoreSignalTable(ConsoleSignals);
}

// The modes are set now, or, in the background, at the continue that brings the program to the
// foreground; their undo restores them when they were set.
DosCode TakeTerminalModes() {
  HaveSavedTermios = false;
  TerminalSetUp = false;
  SetUpTerminal();
  return NoError;
}

void GiveTerminalModesBack() {
  RestoreTerminalModes();
  ClearCrashRestore();
  HaveSavedTermios = false;
}

DosCode OpenView() {
  Output.reserve(OutputReserve);
  std::uint8_t attribute = ReadAttributeAtCursor() & 0x7F;
  GlyphSet glyphs = DetectGlyphs();
  if (Terminal < 0)
    View.OpenPlain(glyphs, attribute);
  else
    View.OpenOnTerminal(DecideRenderTarget(glyphs), attribute, CurrentModel());
  UpdateCrashRestore();
  return NoError;
}

// Presents what the model still holds and leaves the view.
void CloseView() {
  View.Close(CurrentModel(), QueuedChanges(), CursorRowChangedSinceLineFeed(), Output);
  ClearConsoleChanges();
  FlushOutput();
}

struct DeviceStep {
  DosCode (*take)();
  void (*undo)();
};

constexpr DeviceStep DeviceSteps[] = {
    {OpenTerminal, CloseTerminal},
    {InstallConsoleHandlers, RestoreConsoleHandlers},
    {TakeTerminalModes, GiveTerminalModesBack},
    {OpenView, CloseView},
};
std::size_t StepsTaken = 0;

void UndoSteps() {
  while (StepsTaken > 0) DeviceSteps[--StepsTaken].undo();
}

}  // namespace

DosCode OpenConsoleDevice(void (*onInterrupt)()) {
  InterruptHandler = onInterrupt;
  for (const DeviceStep& step : DeviceSteps) {
    DosCode code = step.take();
    if (code != NoError) {
      UndoSteps();
      return code;
    }
    ++StepsTaken;
  }
  return NoError;
}

void CloseConsoleDevice() {
  UndoSteps();
}

void WriteSmallTerminalNotice() {
  if (ConsoleDeviceOpen()) return;  // only once the terminal is given back
  NoticeLine line = SmallTerminalNotice(View.SmallestCut());
  WriteAll(STDERR_FILENO, line.text, line.length);
}

bool ConsoleDeviceOpen() {
  return StepsTaken == std::size(DeviceSteps);
}

void PresentConsole() {
  PresentChanges(true);
}

namespace {

// Out of line, so that the test for none inlines where it is made after every console write.
[[gnu::noinline]] void ServiceArrivedSignals() {
  SignalsArrived = 0;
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

}  // namespace

void ServiceConsoleSignals() {
  if (SignalsArrived != 0) [[unlikely]]
    ServiceArrivedSignals();
}

BiosKey ReadBiosKey() {
  if (View.Kind() != ViewKind::Line && View.Kind() != ViewKind::Screen) return KeyboardGone();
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
    if (WaitForTyping() && !ReadTypedBytes()) return KeyboardGone();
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
