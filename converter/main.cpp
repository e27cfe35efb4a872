// GRISCOPY: appends a monochrome picture file to a text file, one line per screen row.
#include "common/arguments.h"
#include "common/console.h"
#include "common/messages.h"
#include "common/runtime.h"
#include "converter/converter.h"

// The program is written against the runtime the DOS programs share.
using namespace runtime;

const MessageTable GriscopyMessages = {
    "Greyoscope v.1.0. (c) 2026 the Lumapix developers",
    {"This program views B&W photography,made with GRABULA.",
     "It copies photography from source file to destination",
     "file,inserting CR/LF after each string."},
    "Usage:GRISCOPY <destination> <source>",
};

int main(int argc, char** argv) {
  StartProgram(argc, argv, GriscopyMessages);
  WriteBanner();
  if (IsHelpRequest()) ShowMessageAndHalt(MessageKind::Help);
  if (ArgumentCount() != 2) ShowMessageAndHalt(MessageKind::InvalidParameter);
  ConvertPicture();
  EndProgram(ExitDone);
}
