#pragma once
// The expected ends of a program: a message, the usage line and the kind as exit code.
#include <cstdint>

#include "common/runtime.h"

namespace runtime {

// The message a program ends with; each kind is also the exit code of its end. A 16-bit signed
// integer: a kind other than these three writes no message of its own.
enum class MessageKind : std::int16_t {
  InvalidParameter = 1,
  FileNotFound = 2,
  Help = 3,
};

// Writes the banner line and an empty line: the texts of the program, handed to StartProgram.
void WriteBanner();

// Writes the message of `kind`, an empty line, the usage line and an empty line, then ends the
// program with `kind` as exit code.
[[noreturn]] void ShowMessageAndHalt(MessageKind kind);

}  // namespace runtime
