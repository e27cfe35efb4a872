// Both programs with too little address space, in a pseudo-terminal: whatever the limit, a run
// ends with an exit code (8 or 203 when memory ran out, with its report) and the terminal's
// modes given back, never by std::terminate and SIGABRT. AddressSanitizer's allocator takes no
// address-space limit, so these run in the plain build only.
#include <sys/resource.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/program_run.h"
#include "tests/e2e/tmux_session.h"
#include "tests/temp_directory.h"
#include "tests/unit/sanitizers.h"

namespace {

struct ProgramCase {
  const char* name;
  const char* binary;
  std::vector<std::string> args;
  bool waitsForEsc;  // the viewer shows the frame, then waits for Esc
};

void PrintTo(const ProgramCase& c, std::ostream* os) {
  *os << c.name;
}

// Exit codes of a run short of memory: the loader's own (127) when not even the libraries fit,
// 8 or 203 from the program, 0 when there was enough.
const std::set<int> Codes = {0, 8, 203, 127};

struct LimitedRun {
  int exitCode = -1;
  bool terminalRestored = false;
  bool terminated = false;  // "terminate called ..." reached the console
  bool bannerShown = false;
  std::string report;
};

LimitedRun RunWithAddressSpace(const ProgramCase& c, const std::string& dir, rlim_t bytes) {
  e2e::ProgramRun run(c.binary);
  run.StartInTerminal(dir, c.args, [bytes] {
    struct rlimit limit = {bytes, bytes};
    setrlimit(RLIMIT_AS, &limit);
  });
  if (c.waitsForEsc &&
      run.WaitForConsole(
          [](const std::string& s) { return s.find("\x1b[?1049h") != std::string::npos; },
          e2e::DefaultTimeoutMs)) {
    run.Type("\x1b");
  }
  e2e::Outcome got = run.Finish();
  const tcflag_t modes = run.TerminalLocalModes();
  return {got.exitCode, (modes & (ECHO | ICANON)) == (ECHO | ICANON),
          got.console.find("terminate") != std::string::npos,
          got.console.find(" v.1.0. ") != std::string::npos, got.report};
}

// The functions and source lines of `address` (one subtracted, as the manual's recipe does),
// innermost first, as addr2line gives them; empty when it cannot say.
std::string ResolvedPlace(const std::string& binary, long address) {
  char hex[24];
  std::snprintf(hex, sizeof hex, "0x%lX", address - 1);
  std::string output;
  if (e2e::RunTool({"addr2line", "-f", "-i", "-e", binary, hex}, &output) != 0) return "";
  return output;
}

class OutOfMemory : public testing::TestWithParam<ProgramCase> {};

// From a limit the libraries do not fit in, up in steps of 10 kB (the bands in which one
// start-up buffer fits and the next does not are under 100 kB wide) to one that lets the run
// succeed: every run ends with a code, some of them for want of memory, and every such end
// writes its report, whose location names the place that asked for the memory. Below the first
// limit the loader runs in, the kernel kills the process in its exec, before any of it runs.
TEST_P(OutOfMemory, EveryLimitEndsWithACodeAndTheTerminalRestored) {
  if (AddressSanitizer) GTEST_SKIP() << "AddressSanitizer takes no address-space limit";
  const ProgramCase& c = GetParam();
  TempDirectory work;
  ASSERT_FALSE(work.Path().empty());
  // Two frames whose colours change at every cell: drawing one takes tens of kilobytes.
  std::string picture(8000, ' ');
  for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<char>(i * 37 + i / 7);
  std::ofstream(work.Path() + "/pic.txt", std::ios::binary) << picture;
  std::set<int> seen;
  std::map<long, rlim_t> locations;  // of the code-8 ends, with the first limit that gave each
  rlim_t step = 50'000;
  for (rlim_t bytes = 1'000'000; bytes <= 64'000'000 && !seen.contains(0); bytes += step) {
    SCOPED_TRACE(std::to_string(bytes) + " bytes of address space");
    LimitedRun run = RunWithAddressSpace(c, work.Path(), bytes);
    if (run.exitCode == -1 && seen.empty()) continue;
    // From the first limit the loader runs in, finer steps.
    if (step > 10'000) {
      step = 10'000;
      bytes -= 50'000;
      continue;
    }
    ASSERT_TRUE(Codes.contains(run.exitCode)) << "exit code " << run.exitCode;
    EXPECT_TRUE(run.terminalRestored);
    EXPECT_FALSE(run.terminated);
    if (run.exitCode == 8 || run.exitCode == 203) {
      const long address = e2e::ReportedAddress(run.report, run.exitCode);
      EXPECT_GT(address, 0) << "no report: " << testing::PrintToString(run.report);
      if (run.exitCode == 8 && address > 0) locations.emplace(address, bytes);
    }
    seen.insert(run.exitCode);
  }
  EXPECT_TRUE(seen.contains(0)) << "no limit let the run succeed";
  EXPECT_TRUE(seen.contains(8) || seen.contains(203)) << "no run ran out of memory";
  // The end steps' reserve and the console's output buffer are asked for at two places.
  EXPECT_GE(locations.size(), 2u) << "the code-8 ends name one place";
  if (e2e::RunTool({"addr2line", "--version"}) != 0) return;
  for (const auto& [address, bytes] : locations) {
    const std::string place = ResolvedPlace(c.binary, address);
    std::cout << c.name << ", " << bytes << " bytes: code 8 at " << std::hex << address << std::dec
              << ":\n"
              << place;
    EXPECT_EQ(place.find("EndForLackOfMemory"), std::string::npos) << place;
    EXPECT_NE(place.find(".cpp:"), std::string::npos) << place;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, OutOfMemory,
    testing::Values(ProgramCase{"Viewer", LUMAPIX_BIN, {"pic"}, true},
                    ProgramCase{"Converter", GRISCOPY_BIN, {"out", "pic"}, false}),
    [](const testing::TestParamInfo<ProgramCase>& info) { return info.param.name; });

}  // namespace
