// lumapix-export: writes the frames of a colour picture file as ANSI text, HTML, plain text or
// PNG.
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "exporter/colour_choice.h"
#include "exporter/export.h"
#include "exporter/options.h"
#include "host/output_file.h"
#include "host/output_terminal.h"
#include "host/plain_files.h"

#ifndef LUMA_VERSION
// Must be a string literal: Run joins it to its neighbours at compile time.
#define LUMA_VERSION "unknown"
#endif

namespace {

constexpr const char* OutOfMemoryLine = "lumapix-export: out of memory\n";

// A failed write exits with 2 and gives its reason on standard error, so help or version text that
// never arrived does not count as success.
int Print(const std::string& text) {
  int error = host::WriteToStandardOutput(text);
  if (error == 0) return exporter::ExitDone;
  host::WriteToStandardError("lumapix-export: standard output: " + host::ErrorText(error) + "\n");
  return exporter::ExitFileFailed;
}

int Run(const std::vector<std::string>& arguments) {
  exporter::CommandLine line = exporter::ParseCommandLine(arguments);
  switch (line.action) {
    case exporter::Action::Help:
      return Print(exporter::HelpText());
    case exporter::Action::Version:
      return Print("lumapix-export " LUMA_VERSION "\n");
    case exporter::Action::Fail:
      host::WriteToStandardError("lumapix-export: " + line.error + "\n");
      return exporter::ExitBadRequest;
    case exporter::Action::Export:
      break;
  }
  // Changes line.options in place, so it comes before the refusal check and the export, which both
  // read the settled options.
  exporter::SettleColours(line.options, {host::NoColourRequested(), host::EnvironmentTerminal});
  if (std::string refusal = exporter::TerminalRefusal(line.options, host::OutputIsTerminal);
      !refusal.empty()) {
    host::WriteToStandardError("lumapix-export: " + refusal + "\n");
    return exporter::ExitBadRequest;
  }
  std::string messages;
  int code = exporter::RunExport(line.options, messages);
  // Written whatever the code is, once the run has returned.
  host::WriteToStandardError(messages);
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  host::PrepareForOutputs(OutOfMemoryLine, exporter::ExitFileFailed);
  // Whatever fails on the way has unwound by here, its temporary file removed.
  try {
    // Skips the program's own name; with no arguments the vector is empty.
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::bad_alloc&) {
    // Caught ahead of std::exception, its base class, whose handler would otherwise take it and
    // build a new string while memory is short.
    host::WriteToStandardError(OutOfMemoryLine);
  } catch (const std::exception& failure) {
    host::WriteToStandardError(std::string("lumapix-export: ") + failure.what() + "\n");
  }
  // Both handlers fall through to here, so an exception exits with 2, like a file that failed.
  return exporter::ExitFileFailed;
}
