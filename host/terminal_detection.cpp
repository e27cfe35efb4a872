#include "host/terminal_detection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace host {
namespace {

// The whole content of `path` when it is a regular file of at most MaxTerminfoBytes. Opened
// without blocking so that a FIFO in a terminfo directory cannot stop the program.
std::optional<std::vector<std::uint8_t>> ReadEntryFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat status = {};
  std::optional<std::vector<std::uint8_t>> content;
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    std::vector<std::uint8_t> bytes(MaxTerminfoBytes + 1);
    std::size_t filled = 0;
    while (filled < bytes.size()) {
      const ssize_t got = read(fd, bytes.data() + filled, bytes.size() - filled);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      filled += static_cast<std::size_t>(got);
    }
    if (filled <= MaxTerminfoBytes) {
      bytes.resize(filled);
      content = std::move(bytes);
    }
  }
  close(fd);
  return content;
}

}  // namespace

std::optional<TerminfoEntry> LoadTerminfo(std::string_view term, const TerminfoPlaces& places) {
  for (const std::string& path : TerminfoCandidates(term, places)) {
    std::optional<std::vector<std::uint8_t>> content = ReadEntryFile(path);
    if (!content) continue;
    std::optional<TerminfoEntry> entry = ParseTerminfo(*content);
    if (entry) return entry;
  }
  return std::nullopt;
}

DetectedTerminal DetectTerminal(const TerminalEnvironment& environment) {
  // A plain terminal's entry is never read: the decision ignores it.
  if (NamesPlainTerminal(environment.term)) return DecideTerminal(environment, std::nullopt);
  return DecideTerminal(environment, LoadTerminfo(*environment.term, environment.places));
}

}  // namespace host
