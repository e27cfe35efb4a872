// LUMAPIX: shows a colour picture file one frame at a time.
#include "common/arguments.h"
#include "common/console.h"
#include "common/environment.h"
#include "common/messages.h"
#include "common/runtime.h"
#include "viewer/viewer.h"

// The program is written against the runtime the DOS programs share.
using namespace runtime;

const MessageTable LumapixMessages = {
    "Tintoscope v.1.0. (c) 2026 the Lumapix developers",
    {"This program views color photography,made with GRABULA.",
     "Use '+' and '-' for view next and previous photography",
     "correspondingly.For exit,press Esc."},
    "Usage:LUMAPIX <filename>",
};

int main(int argc, char** argv) {
  StartProgram(argc, argv, LumapixMessages);
  WriteBanner();
  if (ArgumentCount() != 1) ShowMessageAndHalt(MessageKind::InvalidParameter);
  if (IsHelpRequest()) ShowMessageAndHalt(MessageKind::Help);
  PictureName = SearchFile(AddDefaultExtension(ArgumentText(1)), GetEnvironmentValue("PATH"));
  if (PictureName.empty()) ShowMessageAndHalt(MessageKind::FileNotFound);
  SetCursorPosition(25, 0);  // one row below the screen: out of sight
  ViewLoop();
  ClearScreen();
  EndProgram(ExitDone);
}
