/*
 * Counts and looks up command-line arguments by rescanning the host's entries from 1 on each call,
 * with one shared blank test so that both number them alike.
 */
#include "common/arguments.h"

#include "host/process.h"

namespace runtime {

namespace {

// An entry made only of characters 0 to 32 is a run of separators: no argument.
bool IsArgument(const char* entry) {
  // Compared as unsigned, so bytes from 128 up count as text even where char is signed.
  for (const char* c = entry; *c != '\0'; ++c)
    if (static_cast<unsigned char>(*c) > 32) return true;
  return false;
}

}  // namespace

std::uint16_t ArgumentCount() {
  std::uint16_t count = 0;
  for (int n = 1; n <= host::CommandLineCount(); ++n)
    if (IsArgument(host::CommandLineEntry(n))) ++count;
  return count;
}

std::string ArgumentText(std::uint16_t n) {
  std::uint16_t seen = 0;
  for (int entry = 1; entry <= host::CommandLineCount(); ++entry) {
    const char* text = host::CommandLineEntry(entry);
    // Blank entries do not advance `seen`: with "a", " ", "b", argument 2 is "b".
    if (IsArgument(text) && ++seen == n) return text;
  }
  return {};
}

bool IsHelpRequest() {
  return ArgumentCount() == 1 && ArgumentText(1) == "/?";
}

std::string AddDefaultExtension(const std::string& name) {
  // A dot anywhere counts, also in a directory: "dir.1/log" stays, "log" becomes "log.txt".
  if (name.find('.') != std::string::npos) return name;
  return name + ".txt";
}

}  // namespace runtime
