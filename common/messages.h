#pragma once
// The expected ends of a program: a message, the usage line and the kind as exit code.
#include <cstdint>

#include "common/runtime.h"

// Each kind is also the exit code of its end.
using MessageKind = std::int16_t;
inline constexpr MessageKind InvalidParameter = ExitInvalidParameter;
inline constexpr MessageKind FileNotFoundMessage = ExitFileNotFound;
inline constexpr MessageKind HelpMessage = ExitHelp;

// The texts of one program.
struct MessageTable {
  const char* Banner;  // version and the maker's notice, one line
  const char* Help[3];
  const char* Usage;
};

// The program's texts; each program defines it.
extern const MessageTable ProgramMessages;

// Writes the banner line and an empty line.
void WriteBanner();

// Writes the message of `kind`, an empty line, the usage line and an empty line, then ends the
// program with `kind` as exit code.
[[noreturn]] void ShowMessageAndHalt(MessageKind kind);
