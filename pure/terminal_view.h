#pragma once
// What the terminal shows of the video memory model, and when. Line mode shows console text at
// the terminal's own cursor; screen mode, from the first time the model is addressed as a whole,
// mirrors the whole screen; a terminal without cursor addressing gets text alone; without a
// terminal, finished lines go out as plain text. Pure: the caller hands in the model, the
// terminal's traits and whether a key is waiting, and writes out what is appended to `out`.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "pure/render_target.h"
#include "pure/screen_renderer.h"
#include "pure/video_memory.h"

namespace host {

// The model at a present: all of video memory (VideoMemoryBytes: the screen, then the rows
// behind it, where the cursor may be) and the cursor.
struct ModelState {
  const std::uint8_t* memory = nullptr;
  std::uint8_t cursorRow = 0;
  std::uint8_t cursorColumn = 0;
};

// What the model queued since the last present: finished rows and bells in the order they
// happened, and whether the screen was addressed as a whole.
struct ModelChanges {
  std::span<const ConsoleChange> queued;
  bool screenAddressed = false;
};

struct TerminalSize {
  int width = ScreenColumns;
  int height = ScreenRows;
};

// One line of text in memory of its own, so that the end steps of a program out of memory can
// make it.
struct NoticeLine {
  char text[160];
  std::size_t length = 0;
};

// The line that tells a user which part of the screen a terminal smaller than it hid: rows from
// height + 1 and columns from width + 1 (`smallest`: the least width and height that cut the
// screen); empty where nothing was cut.
NoticeLine SmallTerminalNotice(TerminalSize smallest);

// Closed: nothing is shown. Line: console text at the terminal's cursor. Screen: the terminal
// mirrors the whole model. Plain: no terminal; finished lines as plain text.
enum class ViewKind { Closed, Line, Screen, Plain };

// True when a key typed ahead is already waiting. Asked only where an update may wait for it.
using KeyWaitingProbe = bool (*)();

class TerminalView {
 public:
  // Line mode on a terminal of `traits`. Cells in `consoleAttribute` are drawn in the terminal's
  // default colours.
  void OpenOnTerminal(const RenderTarget& traits, std::uint8_t consoleAttribute,
                      const ModelState& model);
  // Plain text, without a terminal: each line once, when it is finished.
  void OpenPlain(GlyphSet glyphs, std::uint8_t consoleAttribute);

  // Takes the model's changes in order and shows the model with its cursor. With `keyWaiting`,
  // a screen update waits while a key is waiting (ShowHeld shows it later); without, it never
  // waits.
  void Present(const ModelState& model, const ModelChanges& changes, KeyWaitingProbe keyWaiting,
               std::string& out);
  // Shows a held screen update once no key is waiting.
  void ShowHeld(const ModelState& model, KeyWaitingProbe keyWaiting, std::string& out);

  // Gives the shell its normal screen, cursor and autowrap back (before the program stops or
  // reads a key in the background); the next redraw takes the screen again.
  void GiveScreenBack(std::string& out);
  // Before a stop: gives the screen back, or leaves line mode.
  void Suspend(std::string& out);
  // After a continue that found the terminal changed: line mode draws the current row again on
  // a fresh line; screen mode redraws all on a terminal of `size`, once in the foreground.
  void Resume(const ModelState& model, bool inForeground, TerminalSize size, std::string& out);
  // The terminal has a new size: screen mode draws everything again.
  void Resize(const ModelState& model, TerminalSize size, std::string& out);

  // Presents what the model still holds and leaves the view: a plain view ends an unfinished
  // line when `cursorRowChanged`; screen mode gives the screen back.
  void Close(const ModelState& model, const ModelChanges& changes, bool cursorRowChanged,
             std::string& out);

  ViewKind Kind() const { return kind_; }
  // The least width and height of the terminal that screen updates were drawn on with rows or
  // columns cut off since the open (the screen's own size where none was cut). Kept after the
  // close, for the notice that follows it.
  TerminalSize SmallestCut() const { return smallestCut_; }
  // What leaves the current view, for a crash restore to send: nothing before line mode has
  // begun or after the close.
  std::string_view LeaveBytes() const;

 private:
  std::string RowText(const std::uint8_t* row) const;
  std::string ScreenText(const std::uint8_t* screen) const;
  void RewriteTextLine(const std::string& text, std::string& out);
  void EndTextLine(std::string& out);
  void PrintScreen(const std::uint8_t* screen, std::string& out);
  void FollowRow(std::uint8_t row, const std::uint8_t* cells, std::string& out);
  void PresentLine(const ModelState& model, std::string& out);
  void PresentScreen(const ModelState& model, KeyWaitingProbe keyWaiting, std::string& out);
  void NoteCut();
  void RedrawScreen(const ModelState& model, std::string& out);
  void ShowFinishedLine(const ConsoleChange& change, std::string& out);
  void ShowFinishedRow(const ConsoleChange& change, std::string& out);
  void FinishLineInPlace(const ModelState& model, std::string& out);
  void SwitchToScreen(const ModelState& model, std::string& out);
  bool TakeChanges(const ModelChanges& changes, std::string& out);
  void Reset(std::uint8_t consoleAttribute);

  ViewKind kind_ = ViewKind::Closed;
  RenderTarget traits_;
  // A terminal without cursor addressing gets text alone, never an escape sequence: lines
  // rewritten with CR, each screen printed as its rows of glyphs.
  bool textOnly_ = false;
  std::string shownText_;     // text only: the glyphs on the terminal's current line
  std::string printedFrame_;  // text only: the rows of the screen last printed
  // Text only: the model as the line view last showed it. The operation that switches to the
  // whole screen prints only what it changed: a cursor move prints nothing, a frame the frame.
  std::array<std::uint8_t, ScreenBytes> lineViewCells_{};
  // A screen update waits while typed-ahead keys wait, so a burst of keys costs one update.
  bool screenHeld_ = false;
  // The screen was left for the shell while the program waits in the background; the next
  // redraw enters it again.
  bool screenGivenBack_ = false;
  std::uint8_t lineAttribute_ = 0x07;  // cells in it are drawn in the terminal's default colours
  ShownLine line_;
  int lineRow_ = 0;             // model row that the terminal's current line shows
  bool lineRowFollows_ = true;  // a line feed was sent: the next row shown is the cursor's
  ShownScreen shown_;
  TerminalSize smallestCut_;  // see SmallestCut
  // Made at the open from what the terminal has: the end undoes exactly what was sent.
  std::string enterScreen_;
  std::string leaveScreen_;
  std::string leaveLine_;
};

}  // namespace host
