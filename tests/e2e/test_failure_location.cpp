// The failure location in the report, resolved as the manual pages say: the shipped (optimised)
// programs of the build tree fail at different checks, and addr2line names each check's line.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/program_run.h"
#include "tests/e2e/tmux_session.h"
#include "tests/temp_directory.h"
#include "tests/unit/sanitizers.h"

namespace {

namespace fs = std::filesystem;

struct FailureCase {
  const char* name;
  const char* binary;
  std::vector<std::string> args;
  std::function<void(const fs::path&)> prepare;  // makes the fault in the run's directory
  int code;
};

void WritePicture(const fs::path& path) {
  std::ofstream(path, std::ios::binary) << std::string(4000, 'x');
}

const FailureCase Cases[] = {
    {"converter: a directory as destination",
     GRISCOPY_BIN,
     {"out.d", "pic"},
     [](const fs::path& dir) {
       WritePicture(dir / "pic.txt");
       fs::create_directory(dir / "out.d");
     },
     5},
    {"converter: a full disk",
     GRISCOPY_BIN,
     {"/dev/./full", "pic"},
     [](const fs::path& dir) { WritePicture(dir / "pic.txt"); },
     101},
    {"viewer: a read-only picture",
     LUMAPIX_BIN,
     {"pic"},
     [](const fs::path& dir) {
       WritePicture(dir / "pic.txt");
       chmod((dir / "pic.txt").c_str(), 0444);
     },
     5},
};

struct SourceLine {
  std::string file;
  int line = 0;
  std::string text;
};

// The innermost source line of the address by the manual's recipe (one subtracted), with the
// text of that line as the source tree has it (the optimised build names its files relative to
// the top of the tree).
SourceLine Resolve(const std::string& binary, long address) {
  char hex[24];
  std::snprintf(hex, sizeof hex, "0x%lX", address - 1);
  std::string output;
  if (e2e::RunTool({"addr2line", "-i", "-e", binary, hex}, &output) != 0) return {};
  std::smatch match;
  if (!std::regex_search(output, match, std::regex(R"(^(\S+):(\d+))"))) return {};
  SourceLine place{match[1], std::stoi(match[2]), ""};
  std::ifstream source(fs::path(LUMA_SOURCE_DIR) / place.file);
  for (int n = 1; n <= place.line && std::getline(source, place.text); ++n) {
  }
  return place;
}

TEST(FailureLocation, EachFailedCheckResolvesToItsOwnLine) {
  if (AddressSanitizer) GTEST_SKIP() << "the shipped programs are the optimised build's";
  if (e2e::RunTool({"addr2line", "--version"}) != 0) GTEST_SKIP() << "addr2line is not installed";
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  std::set<std::pair<std::string, int>> lines;
  for (const FailureCase& c : Cases) {
    SCOPED_TRACE(c.name);
    TempDirectory work;
    c.prepare(work.Path());
    e2e::ProgramRun run(c.binary);
    run.StartDetached(work.Path(), c.args);
    e2e::Outcome got = run.Finish();
    ASSERT_EQ(got.exitCode, c.code);
    long address = e2e::ReportedAddress(got.report, c.code);
    ASSERT_GT(address, 0) << got.report;
    SourceLine place = Resolve(c.binary, address);
    EXPECT_NE(place.text.find("CheckIo()"), std::string::npos)
        << place.file << ":" << place.line << " is no check: " << place.text;
    lines.insert({place.file, place.line});
  }
  EXPECT_EQ(lines.size(), std::size(Cases)) << "two failures resolve to one line";
}

}  // namespace
