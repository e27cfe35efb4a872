/*
 * Writes the program's fixed texts to the console and checks for an I/O error after each line. A
 * failed write therefore ends the program through the fatal check, with that failure's code
 * instead of the message's kind.
 */
#include "common/messages.h"

#include "common/console.h"
#include "common/runtime.h"

namespace runtime {

namespace {

void WriteCheckedLine(const char* text) {
  WriteLineToConsole(text);
  CheckIo();
}

}  // namespace

void WriteBanner() {
  WriteCheckedLine(ProgramMessages().Banner);
  WriteCheckedLine("");
}

void ShowMessageAndHalt(MessageKind kind) {
  if (kind == MessageKind::InvalidParameter) WriteCheckedLine("Invalid parameter");
  if (kind == MessageKind::FileNotFound) WriteCheckedLine("File not found");
  if (kind == MessageKind::Help)
    for (const char* line : ProgramMessages().Help) WriteCheckedLine(line);
  WriteCheckedLine("");
  WriteCheckedLine(ProgramMessages().Usage);
  WriteCheckedLine("");
  EndProgram(static_cast<DosCode>(kind));
}

}  // namespace runtime
