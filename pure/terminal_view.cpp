#include "pure/terminal_view.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "pure/terminal_sequences.h"

namespace host {
namespace {

const std::uint8_t* ModelRow(const ModelState& model, int row) {
  return model.memory + CellOffset(static_cast<unsigned>(row), 0);
}

int ShownColumn(std::uint8_t column) {
  return std::min<int>(column, ScreenColumns - 1);
}

// The columns that `text` takes: one per glyph (UTF-8 continuation bytes take none).
std::size_t TextColumns(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  }));
}

}  // namespace

void TerminalView::Reset(std::uint8_t consoleAttribute) {
  *this = TerminalView{};
  lineAttribute_ = consoleAttribute;
  ResetShownLine(line_, lineAttribute_);
}

void TerminalView::OpenOnTerminal(const RenderTarget& traits, std::uint8_t consoleAttribute,
                                  const ModelState& model) {
  Reset(consoleAttribute);
  kind_ = ViewKind::Line;
  traits_ = traits;
  textOnly_ = !traits.caps.cursorAddressing;
  enterScreen_ = EnterScreenSequence(traits.caps);
  leaveScreen_ = LeaveScreenSequence(traits.caps);
  leaveLine_ = LeaveLineSequence(traits.caps);
  std::memcpy(lineViewCells_.data(), model.memory, ScreenBytes);
}

void TerminalView::OpenPlain(GlyphSet glyphs, std::uint8_t consoleAttribute) {
  Reset(consoleAttribute);
  kind_ = ViewKind::Plain;
  traits_.glyphs = glyphs;
}

std::string_view TerminalView::LeaveBytes() const {
  if (kind_ == ViewKind::Screen) return leaveScreen_;
  return kind_ == ViewKind::Line ? leaveLine_ : std::string_view("");
}

// ---- Text only: a terminal without cursor addressing ----

// `row` of the model as plain text: its glyphs, trailing blanks dropped.
std::string TerminalView::RowText(const std::uint8_t* row) const {
  std::string text;
  AppendPlainLine(row, traits_.glyphs, text);
  text.pop_back();  // the line end
  return text;
}

// The 25 rows of `screen` (ScreenBytes bytes) as lines of text.
std::string TerminalView::ScreenText(const std::uint8_t* screen) const {
  std::string text;
  for (int row = 0; row < ScreenRows; ++row) {
    text += RowText(screen + row * RowBytes);
    text += "\r\n";
  }
  return text;
}

// Brings the terminal's current line to `text`: only what was added when the line just grew;
// else CR and the whole line again, with blanks over what the old line had beyond it. The same
// text sends nothing. `shownText_` holds what the line shows up to the terminal's cursor.
void TerminalView::RewriteTextLine(const std::string& text, std::string& out) {
  std::string_view shown = shownText_;
  while (shown.size() > text.size() && shown.back() == ' ') shown.remove_suffix(1);
  if (shown == text) return;
  if (text.starts_with(shownText_)) {
    out.append(text, shownText_.size());
    shownText_ = text;
    return;
  }
  std::size_t blanks =
      TextColumns(shownText_) - std::min(TextColumns(shownText_), TextColumns(text));
  out += '\r';
  out += text;
  out.append(blanks, ' ');
  shownText_ = text + std::string(blanks, ' ');
}

// Ends the terminal's current line, so that what comes next starts on a line of its own.
void TerminalView::EndTextLine(std::string& out) {
  out += "\r\n";
  shownText_.clear();
}

// Prints `screen` as its 25 rows of glyphs, without colour, when they differ from the rows
// printed last. A blank screen (the program's clearing) prints nothing.
void TerminalView::PrintScreen(const std::uint8_t* screen, std::string& out) {
  std::string frame = ScreenText(screen);
  if (frame == printedFrame_) return;
  printedFrame_ = frame;
  if (frame.find_first_not_of("\r\n") != std::string::npos) out += frame;
}

// ---- Line and screen mode ----

// In line mode the terminal's current line follows the cursor's row by relative moves (on a
// text-only terminal a new line); `cells` is that row of the model.
void TerminalView::FollowRow(std::uint8_t row, const std::uint8_t* cells, std::string& out) {
  if (lineRowFollows_) {
    lineRow_ = row;
    lineRowFollows_ = false;
    return;
  }
  if (row == lineRow_) return;
  if (textOnly_) {
    EndTextLine(out);
    lineRow_ = row;
    return;
  }
  int rows = row - lineRow_;
  AppendCsi(out, rows < 0 ? -rows : rows, rows < 0 ? 'A' : 'B', true);  // CUU, CUD
  lineRow_ = row;
  // The line moved to was drawn before: the terminal shows that row of the model.
  std::memcpy(line_.cells.data(), cells, RowBytes);
}

void TerminalView::PresentLine(const ModelState& model, std::string& out) {
  FollowRow(model.cursorRow, ModelRow(model, model.cursorRow), out);
  if (textOnly_) {
    RewriteTextLine(RowText(ModelRow(model, lineRow_)), out);
    return;
  }
  RenderLineUpdate(line_, ModelRow(model, lineRow_), ShownColumn(model.cursorColumn),
                   lineAttribute_, traits_, out);
}

// Shows the model on the whole screen. With `keyWaiting`, the update waits while a typed-ahead
// key waits: the key read that finds none shows it, so a burst of keys costs one update.
void TerminalView::PresentScreen(const ModelState& model, KeyWaitingProbe keyWaiting,
                                 std::string& out) {
  if (screenGivenBack_) return;  // the shell's screen: the redraw that takes it back shows all
  screenHeld_ = keyWaiting != nullptr && keyWaiting();
  if (screenHeld_) return;
  if (textOnly_) {
    PrintScreen(model.memory, out);
    return;
  }
  NoteCut();
  RenderScreenUpdate(shown_, model.memory, model.cursorRow, model.cursorColumn, traits_, out);
}

// A size of 0 is unknown (a new pseudo-terminal reports 0x0), not small.
void TerminalView::NoteCut() {
  if (traits_.width > 0) smallestCut_.width = std::min(smallestCut_.width, traits_.width);
  if (traits_.height > 0) smallestCut_.height = std::min(smallestCut_.height, traits_.height);
}

void TerminalView::RedrawScreen(const ModelState& model, std::string& out) {
  out += enterScreen_;
  screenGivenBack_ = false;
  shown_ = ShownScreen{};
  printedFrame_.clear();
  PresentScreen(model, nullptr, out);
}

// ---- The model's changes, taken in order ----

// A finished row in line mode: what the line still lacks, then the line end.
void TerminalView::ShowFinishedLine(const ConsoleChange& change, std::string& out) {
  FollowRow(change.row, change.cells.data(), out);
  if (textOnly_) {
    RewriteTextLine(RowText(change.cells.data()), out);
    EndTextLine(out);
    lineRowFollows_ = true;
    return;
  }
  RenderLineUpdate(line_, change.cells.data(), ShownColumn(change.column), lineAttribute_, traits_,
                   out);
  out += "\r\n";
  ResetShownLine(line_, lineAttribute_);
  lineRowFollows_ = true;
}

void TerminalView::ShowFinishedRow(const ConsoleChange& change, std::string& out) {
  if (kind_ == ViewKind::Plain) AppendPlainLine(change.cells.data(), traits_.glyphs, out);
  if (kind_ == ViewKind::Line) ShowFinishedLine(change, out);
}

// Sends what the terminal's current line still lacks, leaving the cursor where it is: the move
// that switches to the whole screen is the model's, not the line's.
void TerminalView::FinishLineInPlace(const ModelState& model, std::string& out) {
  if (lineRowFollows_) return;
  if (textOnly_) {
    // The screen is printed below the line, never over it.
    RewriteTextLine(RowText(ModelRow(model, lineRow_)), out);
    if (!shownText_.empty()) EndTextLine(out);
    return;
  }
  RenderLineUpdate(line_, ModelRow(model, lineRow_), line_.column, lineAttribute_, traits_, out);
}

// From now on the terminal mirrors the whole screen (the alternate screen where there is one).
void TerminalView::SwitchToScreen(const ModelState& model, std::string& out) {
  FinishLineInPlace(model, out);
  kind_ = ViewKind::Screen;
  if (!textOnly_) {
    RedrawScreen(model, out);
    return;
  }
  printedFrame_ = ScreenText(lineViewCells_.data());
  PresentScreen(model, nullptr, out);
}

// The queued changes in the order they happened; true when the model was addressed as a whole.
bool TerminalView::TakeChanges(const ModelChanges& changes, std::string& out) {
  for (const ConsoleChange& change : changes.queued) {
    bool audible = kind_ == ViewKind::Line || kind_ == ViewKind::Screen;
    if (change.kind == ConsoleChange::Kind::Bell && audible) out += '\a';
    if (change.kind == ConsoleChange::Kind::RowFinished) ShowFinishedRow(change, out);
  }
  return changes.screenAddressed;
}

void TerminalView::Present(const ModelState& model, const ModelChanges& changes,
                           KeyWaitingProbe keyWaiting, std::string& out) {
  if (TakeChanges(changes, out) && kind_ == ViewKind::Line) {
    SwitchToScreen(model, out);
  } else {
    if (kind_ == ViewKind::Line) PresentLine(model, out);
    if (kind_ == ViewKind::Screen) PresentScreen(model, keyWaiting, out);
  }
  if (kind_ == ViewKind::Line && textOnly_)
    std::memcpy(lineViewCells_.data(), model.memory, ScreenBytes);
}

void TerminalView::ShowHeld(const ModelState& model, KeyWaitingProbe keyWaiting, std::string& out) {
  if (!screenHeld_ || keyWaiting()) return;
  PresentScreen(model, nullptr, out);
}

// ---- Stop, continue and resize ----

void TerminalView::GiveScreenBack(std::string& out) {
  if (kind_ != ViewKind::Screen || textOnly_ || screenGivenBack_) return;
  out += leaveScreen_;
  screenGivenBack_ = true;
}

void TerminalView::Suspend(std::string& out) {
  GiveScreenBack(out);
  if (kind_ == ViewKind::Line) out += leaveLine_;
}

void TerminalView::Resume(const ModelState& model, bool inForeground, TerminalSize size,
                          std::string& out) {
  if (kind_ == ViewKind::Line) {
    // The shell wrote its own lines meanwhile: the current row is drawn again on a fresh line.
    ResetShownLine(line_, lineAttribute_);
    shownText_.clear();
    PresentLine(model, out);
  }
  // Continued in the background (bg), the screen waits for the continue that brings it back.
  if (kind_ == ViewKind::Screen && inForeground) {
    traits_.width = size.width;
    traits_.height = size.height;
    RedrawScreen(model, out);
  }
}

// A text-only terminal prints no screen again for its size.
void TerminalView::Resize(const ModelState& model, TerminalSize size, std::string& out) {
  traits_.width = size.width;
  traits_.height = size.height;
  if (kind_ == ViewKind::Screen && !textOnly_) RedrawScreen(model, out);
}

void TerminalView::Close(const ModelState& model, const ModelChanges& changes,
                         bool cursorRowChanged, std::string& out) {
  if (kind_ == ViewKind::Closed) return;
  Present(model, changes, nullptr, out);
  if (kind_ == ViewKind::Plain && cursorRowChanged)
    AppendPlainLine(ModelRow(model, model.cursorRow), traits_.glyphs, out);
  if (kind_ == ViewKind::Screen && !screenGivenBack_) out += leaveScreen_;
  kind_ = ViewKind::Closed;
}

namespace {

// "Row 25", "rows 21-25", "column 80": the lines from `first` (1-based) to the screen's `last`.
void AppendLines(NoticeLine& line, const char* name, int first, int last) {
  const std::size_t room = sizeof line.text - line.length;
  int length = first == last
                   ? std::snprintf(line.text + line.length, room, "%s %d", name, first)
                   : std::snprintf(line.text + line.length, room, "%ss %d-%d", name, first, last);
  if (length > 0) line.length += std::min(static_cast<std::size_t>(length), room - 1);
}

void AppendText(NoticeLine& line, std::string_view text) {
  line.length += text.copy(line.text + line.length, sizeof line.text - 1 - line.length);
}

}  // namespace

// Made in the line's own memory, without the heap: the end steps of a program out of memory
// write it too.
NoticeLine SmallTerminalNotice(TerminalSize smallest) {
  NoticeLine line;
  const bool rowsCut = smallest.height < ScreenRows, columnsCut = smallest.width < ScreenColumns;
  if (!rowsCut && !columnsCut) return line;
  if (rowsCut) AppendLines(line, "Row", smallest.height + 1, ScreenRows);
  if (rowsCut && columnsCut) AppendText(line, " and ");
  if (columnsCut)
    AppendLines(line, rowsCut ? "column" : "Column", smallest.width + 1, ScreenColumns);
  const bool one = rowsCut != columnsCut &&
                   (smallest.height == ScreenRows - 1 || smallest.width == ScreenColumns - 1);
  AppendText(line, one ? " of the screen did not fit in the terminal and was not shown"
                       : " of the screen did not fit in the terminal and were not shown");
  AppendText(line, "; the whole screen needs 80x25.\n");
  return line;
}

}  // namespace host
