#pragma once
// The expected ends of a program: a message, the usage line and the kind as exit code.
#include <cstdint>

#include "common/runtime.h"

// Each kind is also the exit code of its end.
using MessageKind = DosCode;
inline constexpr MessageKind InvalidParameter = ExitInvalidParameter;
inline constexpr MessageKind FileNotFoundMessage = ExitFileNotFound;
inline constexpr MessageKind HelpMessage = ExitHelp;

// Writes the banner line and an empty line: the texts of the program, handed to StartProgram.
void WriteBanner();

// Writes the message of `kind`, an empty line, the usage line and an empty line, then ends the
// program with `kind` as exit code.
[[noreturn]] void ShowMessageAndHalt(MessageKind kind);
