#pragma once
// A line of progress on standard error while it is a terminal: drawn over itself in place, no
// more often than a few times a second, cut to the terminal's width so that it never wraps, and
// erased before any other line is written there and at the end. Nothing at all where standard
// error is no terminal.
#include <chrono>
#include <string>

namespace host {

class ProgressLine {
 public:
  ProgressLine();
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Whether standard error is a terminal: the only place a progress line goes.
  bool OnTerminal() const { return terminal_; }
  // Shows `text` (printable ASCII) in place of the line before; unless `now`, only when the
  // last was drawn a while ago.
  void Show(const std::string& text, bool now = false);
  // Erases the line, if one is shown.
  void Erase();

 private:
  using Clock = std::chrono::steady_clock;
  bool terminal_ = false;
  bool shown_ = false;
  Clock::time_point last_{};
};

}  // namespace host
