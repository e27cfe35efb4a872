#include "host/progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "host/plain_files.h"

namespace host {
namespace {

constexpr auto Interval = std::chrono::milliseconds(100);
constexpr const char* EraseLine = "\r\x1b[K";

// The terminal's width; 80 when it does not say.
std::size_t TerminalWidth() {
  struct winsize size {};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
  return size.ws_col;
}

}  // namespace

ProgressLine::ProgressLine() : terminal_(isatty(STDERR_FILENO) == 1) {}

ProgressLine::~ProgressLine() {
  Erase();
}

void ProgressLine::Show(const std::string& text, bool now) {
  if (!terminal_) return;
  const Clock::time_point time = Clock::now();
  if (!now && shown_ && time - last_ < Interval) return;
  last_ = time;
  // One column short of the width: a line that reaches the last column may wrap.
  std::string line = text.substr(0, TerminalWidth() - 1);
  WriteToStandardError(EraseLine + line);
  shown_ = true;
}

void ProgressLine::Erase() {
  if (!shown_) return;
  WriteToStandardError(EraseLine);
  shown_ = false;
}

}  // namespace host
