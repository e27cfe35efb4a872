/*
 * Answers questions about the output's terminal from isatty and the process environment, keeping
 * no state between calls.
 */
#include "host/output_terminal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "host/terminal_detection.h"

namespace host {

bool OutputIsTerminal(const std::string& name) {
  if (name.empty()) return isatty(STDOUT_FILENO) == 1;
  struct stat status = {};
  if (stat(name.c_str(), &status) != 0 || !S_ISCHR(status.st_mode)) return false;
  const int fd = open(name.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool terminal = isatty(fd) == 1;
  close(fd);
  return terminal;
}

DetectedTerminal EnvironmentTerminal() {
  // environ can be null, after clearenv for one; a list holding just the terminator then stands
  // for an empty environment.
  static const char* const Empty[] = {nullptr};
  const char* const* block = environ != nullptr ? environ : Empty;
  return DetectTerminal(ReadTerminalEnvironment(block));
}

bool NoColourRequested() {
  const char* value = std::getenv("NO_COLOR");
  return value != nullptr && value[0] != '\0';
}

}  // namespace host
