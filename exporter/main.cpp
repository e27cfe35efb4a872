// lumapix-export: writes the frames of colour picture files as ANSI text, HTML, plain text, PNG,
// animated PNG, GIF, BIN or the art tools' ANSI.
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "exporter/colour_choice.h"
#include "exporter/export.h"
#include "exporter/options.h"
#include "host/local_date.h"
#include "host/output_file.h"
#include "host/output_terminal.h"
#include "host/plain_files.h"
#include "host/progress_line.h"

#ifndef LUMA_VERSION
#define LUMA_VERSION "unknown"
#endif

namespace {

constexpr const char* OutOfMemoryLine = "lumapix-export: out of memory\n";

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
  exporter::SettleColours(line.options, {host::NoColourRequested(), host::EnvironmentTerminal});
  if (std::string refusal = exporter::RunRefusal(line.options, host::OutputIsTerminal);
      !refusal.empty()) {
    host::WriteToStandardError("lumapix-export: " + refusal + "\n");
    return exporter::ExitBadRequest;
  }
  host::ProgressLine progress;
  exporter::ExportHooks hooks;
  hooks.say = [&](const std::string& lines) {
    progress.Erase();
    host::WriteToStandardError(lines);
  };
  // Frames are shown a few times a second; a picture done at once, so that a line never stays
  // behind while the next picture is slow to come (a pipe, say).
  int picturesShown = 0;
  hooks.progress = [&](int picturesDone, int pictures, std::int64_t framesDone,
                       std::optional<std::int64_t> frames) {
    if (!progress.OnTerminal()) return;
    std::string text = exporter::ProgressText(picturesDone, pictures, framesDone, frames);
    if (text.empty()) return;
    progress.Show(text, picturesDone != picturesShown);
    picturesShown = picturesDone;
  };
  hooks.frameCount = host::FrameCountOf;
  hooks.today = host::LocalDateDigits();
  int code = exporter::RunExports(line.options, hooks);
  progress.Erase();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  host::PrepareForOutputs(OutOfMemoryLine, exporter::ExitFileFailed);
  // Whatever fails on the way has unwound by here, its temporary file removed.
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::bad_alloc&) {
    host::WriteToStandardError(OutOfMemoryLine);
  } catch (const std::exception& failure) {
    host::WriteToStandardError(std::string("lumapix-export: ") + failure.what() + "\n");
  }
  return exporter::ExitFileFailed;
}
