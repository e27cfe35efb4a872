#pragma once
// Command-line arguments, the help request and the default extension.
#include <cstdint>
#include <string>

namespace runtime {

// The number of arguments; one made only of characters 0 to 32 is no argument.
std::uint16_t ArgumentCount();

// Argument n, counted from 1; empty text when n is larger than the count.
std::string ArgumentText(std::uint16_t n);

// True when the command line holds exactly one argument and it is exactly "/?".
bool IsHelpRequest();

// `name` with ".txt" added when it holds no ".".
std::string AddDefaultExtension(const std::string& name);

}  // namespace runtime
