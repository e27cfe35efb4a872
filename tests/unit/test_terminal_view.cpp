// The terminal view on the terminal model: for each terminal kind, starting mode, change of the
// video memory model and whether a key is waiting, what the terminal shows.
#include "pure/terminal_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/console_output.h"
#include "tests/support/terminal_kinds.h"
#include "tests/support/terminal_model.h"

namespace host {
namespace {

using namespace testing_terminal;

using Screen = std::array<std::uint8_t, ScreenBytes>;

bool KeysWaiting = false;
bool ProbeKeys() {
  return KeysWaiting;
}

// A frame in many attributes, the full block and the blank look-alikes among letters.
Screen Frame(int seed) {
  constexpr std::uint8_t Characters[] = {'A', 'b', ' ', 0xDB, 0xFF, 0x00, 0xC4, '7', 0x01};
  Screen frame;
  for (int i = 0; i < ScreenRows * ScreenColumns; ++i) {
    frame[i * CellBytes] = Characters[(i + seed) % std::size(Characters)];
    frame[i * CellBytes + 1] = static_cast<std::uint8_t>((i / 7 + seed * 31) & 0xFF);
  }
  return frame;
}

ModelState CurrentModel() {
  ModelState model;
  model.memory = VideoMemory;
  ReadCursor(model.cursorRow, model.cursorColumn);
  return model;
}

// The model as the console's calls change it.
void WriteText(std::string_view text) {
  PutConsoleBytes(text);
}
void CopyFrame(int seed) {
  Screen frame = Frame(seed);
  std::memcpy(VideoMemory, frame.data(), ScreenBytes);
  MarkScreenAddressed();
}
void HideCursorBelow() {
  SetCursor(25, 0);
  MarkScreenAddressed();
}

// A view on a terminal of one kind, whose bytes all go to the terminal model.
class ViewOnTerminal {
 public:
  explicit ViewOnTerminal(const TerminalKind& kind, GlyphSet glyphs = GlyphSet::Utf8)
      : traits_{kind.colours, glyphs, ScreenColumns, ScreenRows, kind.caps},
        terminal_(traits_, true) {
    ResetVideoModel();
    ConsoleAttribute = 0x07;
    KeysWaiting = false;
    terminal_.BlankInDefaultColours();
    view_.OpenOnTerminal(traits_, ConsoleAttribute, CurrentModel());
  }

  // Presents the model's queued changes, as each console call does, with `keyWaiting`.
  std::string Present(bool keyWaiting) {
    KeysWaiting = keyWaiting;
    std::string out;
    view_.Present(CurrentModel(), {QueuedConsoleChanges(), ScreenAddressedMarked()}, ProbeKeys,
                  out);
    ClearConsoleChanges();
    return Feed(out);
  }
  std::string ShowHeld() {
    KeysWaiting = false;
    std::string out;
    view_.ShowHeld(CurrentModel(), ProbeKeys, out);
    return Feed(out);
  }
  std::string Close() {
    std::string out;
    view_.Close(CurrentModel(), {QueuedConsoleChanges(), ScreenAddressedMarked()},
                CursorRowChangedSinceLineFeed(), out);
    ClearConsoleChanges();
    return Feed(out);
  }
  std::string Feed(const std::string& out) {
    terminal_.Feed(out);
    return out;
  }

  // Empty when the terminal's rows from the top show the model's rows 0 to `rows` - 1 in line
  // mode: console cells in the default colours.
  std::string LineMismatch(int rows) const {
    for (int row = 0; row < rows; ++row)
      for (int column = 0; column < ScreenColumns - 1; ++column) {
        std::string what =
            CellMismatch(terminal_.At(row, column), VideoMemory + CellOffset(row, column), traits_,
                         ConsoleAttribute);
        if (!what.empty())
          return what + " at " + std::to_string(row) + "," + std::to_string(column);
      }
    return "";
  }
  std::string ScreenMismatch(const std::uint8_t* model) const {
    return testing_terminal::ScreenMismatch(terminal_, model, traits_);
  }

  TerminalView view_;
  RenderTarget traits_;
  MiniTerminal terminal_;
};

enum class Start { Line, Screen };
enum class Shows { Line, Screen, PreviousScreen };

// One change of the model between two presents.
struct Change {
  const char* name;
  std::function<void()> make;
  bool addressesScreen;
  bool rings = false;
};

const Change Changes[] = {
    {"text on the line", [] { WriteText("Tintoscope v.1.0."); }, false},
    {"finished lines", [] { WriteText("Line one\r\nLine two\r\n\r\nthird"); }, false},
    {"a bell", [] { WriteText("\a"); }, false, true},
    {"a frame copy", [] { CopyFrame(3); }, true},
    {"the cursor to the hidden row", [] { HideCursorBelow(); }, true},
};

// What the terminal must show after the change: line mode stays line mode; the first whole-screen
// operation switches at once, never held; in screen mode a waiting key holds the update back.
Shows Expected(Start start, const Change& change, bool keyWaiting) {
  if (start == Start::Line) return change.addressesScreen ? Shows::Screen : Shows::Line;
  return keyWaiting ? Shows::PreviousScreen : Shows::Screen;
}

TEST(TerminalView, EveryKindModeChangeAndKeyShowsTheModel) {
  for (const TerminalKind& kind : TerminalKinds)
    for (Start start : {Start::Line, Start::Screen})
      for (const Change& change : Changes)
        for (bool keyWaiting : {false, true}) {
          SCOPED_TRACE(std::string(kind.name) + ", " +
                       (start == Start::Line ? "line mode, " : "screen mode, ") + change.name +
                       (keyWaiting ? ", a key waiting" : ""));
          ViewOnTerminal run(kind);
          WriteText("Banner\r\n\r\n");
          run.Present(false);
          if (start == Start::Screen) {
            CopyFrame(1);
            run.Present(false);
          }
          Screen before;
          std::memcpy(before.data(), VideoMemory, ScreenBytes);
          int bells = run.terminal_.bells;

          change.make();
          std::string sent = run.Present(keyWaiting);
          EXPECT_EQ(run.terminal_.bells - bells, change.rings ? 1 : 0);
          switch (Expected(start, change, keyWaiting)) {
            case Shows::Line:
              EXPECT_EQ(run.LineMismatch(7), "");
              EXPECT_FALSE(run.terminal_.alternateScreen);
              break;
            case Shows::Screen:
              EXPECT_EQ(run.ScreenMismatch(VideoMemory), "");
              EXPECT_EQ(run.terminal_.alternateScreen, kind.caps.alternateScreen);
              EXPECT_NE(run.terminal_.autowrap(), kind.caps.autowrapControl);
              EXPECT_FALSE(run.terminal_.synchronized);
              break;
            case Shows::PreviousScreen:
              EXPECT_EQ(sent, change.rings ? "\a" : "");
              EXPECT_EQ(run.ScreenMismatch(before.data()), "");
              run.ShowHeld();
              EXPECT_EQ(run.ScreenMismatch(VideoMemory), "");
              break;
          }
          EXPECT_EQ(run.ShowHeld(), "") << "nothing is held any more";
          EXPECT_EQ(run.terminal_.errors, std::vector<std::string>{});
        }
}

// The close gives the shell its screen back with the banner; from line mode it adds nothing.
TEST(TerminalView, CloseUndoesExactlyWhatWasSent) {
  for (const TerminalKind& kind : TerminalKinds) {
    SCOPED_TRACE(kind.name);
    ViewOnTerminal line(kind);
    WriteText("Banner\r\n\r\n50% completed.");
    line.Present(false);
    EXPECT_EQ(line.Close(), "");
    EXPECT_EQ(line.view_.Kind(), ViewKind::Closed);

    ViewOnTerminal screen(kind);
    WriteText("Banner\r\n\r\n");
    screen.Present(false);
    HideCursorBelow();
    CopyFrame(2);
    screen.Present(false);
    // A crash sends what leaves the view: the same terminal as after the close.
    MiniTerminal crashed = screen.terminal_;
    crashed.Feed(std::string(screen.view_.LeaveBytes()));
    screen.Close();
    for (const MiniTerminal* terminal : {&screen.terminal_, &crashed}) {
      EXPECT_TRUE(terminal->cursorVisible);
      EXPECT_TRUE(terminal->autowrap());
      EXPECT_TRUE(terminal->DefaultColoursInForce());
      EXPECT_FALSE(terminal->alternateScreen);
      if (kind.caps.alternateScreen) {
        EXPECT_EQ(terminal->At(0, 0).point, U'B') << "the banner is back";
        EXPECT_EQ(terminal->row, 2);
      }
      EXPECT_EQ(terminal->errors, std::vector<std::string>{});
    }
  }
}

// A stop gives the screen back; nothing is drawn on the shell's screen meanwhile; the continue in
// the foreground redraws everything on a terminal whose content the shell changed, and one in
// the background waits.
TEST(TerminalView, StopAndContinueGiveBackAndRedraw) {
  const TerminalKind& kind = TerminalKinds[0];
  ViewOnTerminal run(kind);
  CopyFrame(4);
  run.Present(false);
  std::string out;
  run.view_.Suspend(out);
  run.Feed(out);
  EXPECT_FALSE(run.terminal_.alternateScreen);
  EXPECT_TRUE(run.terminal_.cursorVisible);
  CopyFrame(5);
  EXPECT_EQ(run.Present(false), "") << "drawn on the shell's screen";

  out.clear();
  run.view_.Resume(CurrentModel(), false, {}, out);
  EXPECT_EQ(out, "") << "continued in the background";

  run.view_.Resume(CurrentModel(), true, {}, out);
  run.terminal_.Scramble();
  run.Feed(out);
  EXPECT_EQ(run.ScreenMismatch(VideoMemory), "");
  EXPECT_EQ(run.terminal_.errors, std::vector<std::string>{});
}

// After a resize the whole model is drawn again, for the new size, on a terminal in any state.
TEST(TerminalView, ResizeRedrawsWhatFits) {
  ViewOnTerminal run(TerminalKinds[1]);
  CopyFrame(6);
  run.Present(false);
  std::string out;
  run.view_.Resize(CurrentModel(), {50, 12}, out);
  RenderTarget small = run.traits_;
  small.width = 50;
  small.height = 12;
  MiniTerminal terminal(small, false);
  terminal.Scramble();
  terminal.Feed(out);
  EXPECT_EQ(testing_terminal::ScreenMismatch(terminal, VideoMemory, small), "");
  EXPECT_EQ(terminal.errors, std::vector<std::string>{});
}

// The notice counts only screen updates drawn on a terminal that cut rows or columns off: line
// mode on a small terminal cuts nothing, and a size of 0 is unknown, not small.
TEST(TerminalView, NotesTheSmallestTerminalThatCutTheScreen) {
  ViewOnTerminal run(TerminalKinds[1]);
  std::string out;
  run.view_.Resize(CurrentModel(), {40, 10}, out);
  WriteText("banner\r\n");
  run.Present(false);
  EXPECT_EQ(run.view_.SmallestCut().width, ScreenColumns) << "line mode";
  EXPECT_EQ(run.view_.SmallestCut().height, ScreenRows) << "line mode";
  run.view_.Resize(CurrentModel(), {0, 0}, out);
  CopyFrame(1);
  run.Present(false);
  run.view_.Resize(CurrentModel(), {120, 40}, out);
  EXPECT_EQ(run.view_.SmallestCut().width, ScreenColumns) << "unknown and large sizes";
  EXPECT_EQ(run.view_.SmallestCut().height, ScreenRows) << "unknown and large sizes";
  run.view_.Resize(CurrentModel(), {100, 24}, out);
  run.view_.Resize(CurrentModel(), {70, 30}, out);
  run.Close();
  EXPECT_EQ(run.view_.SmallestCut().width, 70) << "kept after the close";
  EXPECT_EQ(run.view_.SmallestCut().height, 24) << "kept after the close";
}

TEST(TerminalView, SmallTerminalNoticeSaysWhatWasHidden) {
  const struct {
    TerminalSize smallest;
    const char* notice;
  } cases[] = {
      {{80, 25}, ""},
      {{80, 24},
       "Row 25 of the screen did not fit in the terminal and was not shown; the whole screen "
       "needs 80x25.\n"},
      {{80, 20},
       "Rows 21-25 of the screen did not fit in the terminal and were not shown; the whole "
       "screen needs 80x25.\n"},
      {{79, 25},
       "Column 80 of the screen did not fit in the terminal and was not shown; the whole screen "
       "needs 80x25.\n"},
      {{60, 20},
       "Rows 21-25 and columns 61-80 of the screen did not fit in the terminal and were not "
       "shown; the whole screen needs 80x25.\n"},
      {{79, 24},
       "Row 25 and column 80 of the screen did not fit in the terminal and were not shown; the "
       "whole screen needs 80x25.\n"},
      {{1, 1},
       "Rows 2-25 and columns 2-80 of the screen did not fit in the terminal and were not "
       "shown; the whole screen needs 80x25.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.smallest.width << "x" << c.smallest.height);
    const NoticeLine line = SmallTerminalNotice(c.smallest);
    EXPECT_EQ(std::string(line.text, line.length), c.notice);
  }
}

// ---- Without cursor addressing, and without a terminal: text alone ----

constexpr TerminalKind TextOnly = {"dumb", ColourMode::Monochrome, {.cursorAddressing = false}};

// Frames as their rows of glyphs, with trailing blanks dropped.
std::string FrameText(const std::string& firstRow) {
  std::string text = firstRow + "\r\n";
  for (int row = 1; row < ScreenRows; ++row) text += "\r\n";
  return text;
}

void FrameWithText(std::string_view text) {
  ScrollScreenUp(0, 0x07);
  for (std::size_t i = 0; i < text.size(); ++i) VideoMemory[i * CellBytes] = text[i];
  MarkScreenAddressed();
}

TEST(TerminalView, TextOnlyTerminalGetsPlainTextOnly) {
  // Each step changes the model and presents it (a key waiting or not), or shows what is held.
  enum class Then { Present, PresentKeyWaiting, ShowHeld };
  struct Step {
    const char* name;
    std::function<void()> make;
    Then then;
    std::string sent;
  };
  const Step steps[] = {
      {"the banner", [] { WriteText("Banner\r\n\r\n"); }, Then::Present, "Banner\r\n\r\n"},
      {"a progress figure", [] { WriteText("5% done"); }, Then::Present, "5% done"},
      {"the same text again", [] { WriteText("\r5% done"); }, Then::Present, ""},
      {"a longer figure", [] { WriteText("\r15% done"); }, Then::Present, "\r15% done"},
      {"a shorter one", [] { WriteText("\r9% done "); }, Then::Present, "\r9% done "},
      {"the cursor hidden: the line ends", [] { HideCursorBelow(); }, Then::Present, "\r\n"},
      {"a frame", [] { FrameWithText("one"); }, Then::Present, FrameText("one")},
      {"a frame while a key waits", [] { FrameWithText("two"); }, Then::PresentKeyWaiting, ""},
      {"no key waits any more", [] {}, Then::ShowHeld, FrameText("two")},
      {"the same frame again", [] { FrameWithText("two"); }, Then::Present, ""},
      {"a bell", [] { WriteText("\a"); }, Then::Present, "\a"},
      {"the clearing", [] { FrameWithText(""); }, Then::Present, ""},
  };
  ViewOnTerminal run(TextOnly);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.make();
    std::string sent =
        step.then == Then::ShowHeld ? run.ShowHeld() : run.Present(step.then != Then::Present);
    EXPECT_EQ(sent, step.sent);
  }
  EXPECT_EQ(run.Close(), "");
}

TEST(TerminalView, PlainTextHasEachLineOnceWhenFinished) {
  ResetVideoModel();
  ConsoleAttribute = 0x07;
  TerminalView view;
  view.OpenPlain(GlyphSet::Utf8, 0x07);
  std::string out;
  auto present = [&] {
    view.Present(CurrentModel(), {QueuedConsoleChanges(), ScreenAddressedMarked()}, ProbeKeys, out);
    ClearConsoleChanges();
  };
  WriteText("Banner\r\n\r\n\a0% completed.");
  present();
  WriteText("\r50% completed.");
  present();
  EXPECT_EQ(out, "Banner\n\n");
  view.Close(CurrentModel(), {}, CursorRowChangedSinceLineFeed(), out);
  EXPECT_EQ(out, "Banner\n\n50% completed.\n");
  EXPECT_EQ(view.LeaveBytes(), "");
}

}  // namespace
}  // namespace host
