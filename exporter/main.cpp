// lumapix-export: writes the frames of a colour picture file as ANSI text, HTML, plain text or
// PNG.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "exporter/colour_choice.h"
#include "exporter/export.h"
#include "exporter/options.h"
#include "host/output_terminal.h"

#ifndef LUMA_VERSION
#define LUMA_VERSION "unknown"
#endif

namespace {

// Writes all of `text`; false, errno set, when the descriptor takes no more.
bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t written = write(fd, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<std::size_t>(written);
  }
  return true;
}

int Print(const std::string& text) {
  if (WriteAll(STDOUT_FILENO, text)) return exporter::ExitDone;
  WriteAll(STDERR_FILENO,
           std::string("lumapix-export: standard output: ") + std::strerror(errno) + "\n");
  return exporter::ExitFileFailed;
}

}  // namespace

int main(int argc, char** argv) {
  // A file-size limit is a failed write that the output reports, not the end of the process.
  signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string> arguments(argv + 1, argv + argc);
  exporter::CommandLine line = exporter::ParseCommandLine(arguments);
  switch (line.action) {
    case exporter::Action::Help:
      return Print(exporter::HelpText());
    case exporter::Action::Version:
      return Print("lumapix-export " LUMA_VERSION "\n");
    case exporter::Action::Fail:
      WriteAll(STDERR_FILENO, "lumapix-export: " + line.error + "\n");
      return exporter::ExitBadRequest;
    case exporter::Action::Export:
      break;
  }
  exporter::SettleColours(line.options,
                          {host::NoColourRequested(), host::EnvironmentTerminalProfile});
  if (std::string refusal = exporter::TerminalRefusal(line.options, host::OutputIsTerminal);
      !refusal.empty()) {
    WriteAll(STDERR_FILENO, "lumapix-export: " + refusal + "\n");
    return exporter::ExitBadRequest;
  }
  std::string messages;
  int code = exporter::RunExport(line.options, messages);
  WriteAll(STDERR_FILENO, messages);
  return code;
}
