// lumapix-export in 64 MiB of address space: endless and huge pictures are read a frame at a
// time, and a run short of memory ends with one line and exit 2, never by SIGABRT.
// AddressSanitizer's allocator takes no address-space limit, so these run in the plain build.
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <algorithm>
#include <string>

#include "tests/e2e/frames.h"
#include "tests/e2e/program_run.h"
#include "tests/temp_directory.h"
#include "tests/unit/sanitizers.h"

namespace e2e {
namespace {

// `script` in `dir` by the shell, in `bytes` of address space; $E is the exporter.
Outcome Limited(const std::string& dir, const std::string& script, rlim_t bytes = 64 << 20) {
  ProgramRun run("/bin/sh");
  run.SetEnvironment("E", LUMAPIX_EXPORT_BIN);
  run.StartDetached(dir, {"-c", script}, [bytes] {
    struct rlimit limit = {bytes, bytes};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(125);
  });
  return run.Finish(110000);
}

struct MemoryCase {
  const char* name;
  const char* script;
  int exitCode;
  const char* message;
};

void PrintTo(const MemoryCase& c, std::ostream* os) {
  *os << c.name;
}

class ExporterMemoryTest : public testing::TestWithParam<MemoryCase> {};

TEST_P(ExporterMemoryTest, InBoundedMemory) {
  if (AddressSanitizer) GTEST_SKIP() << "AddressSanitizer takes no address-space limit";
  const MemoryCase& c = GetParam();
  TempDirectory work;
  // One zero frame, as a file: what frame 0 of an endless or sparse picture must give.
  WriteFile(work.Path() + "/zero.bin", Bytes(FrameSize, 0));
  Outcome got = Limited(work.Path(), c.script);
  EXPECT_EQ(got.exitCode, c.exitCode) << got.console;
  EXPECT_EQ(got.console, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExporterMemoryTest,
    testing::Values(
        MemoryCase{"FirstFrameOfAnEndlessStream",
                   "\"$E\" -n 0 /dev/zero > got && \"$E\" zero.bin | cmp - got", 0, ""},
        MemoryCase{"GibibyteOfStandardInput",
                   "head -c 1073741824 /dev/zero | \"$E\" -n all - > /dev/null", 0, ""},
        MemoryCase{"FramesOfASparse5GibibytePicture",
                   "truncate -s 5G big.bin && \"$E\" -n 0 big.bin > first && "
                   "\"$E\" -n 1342176 -f text big.bin > last && \"$E\" zero.bin | cmp - first && "
                   "\"$E\" -f text zero.bin | cmp - last && \"$E\" -n 1342177 big.bin",
                   1, "lumapix-export: big.bin: no frame 1342177 (frames 0 to 1342176)\n"},
        MemoryCase{"AnEndlessStreamToAFullDevice", "\"$E\" -n all /dev/zero > /dev/full", 2,
                   "lumapix-export: standard output: No space left on device\n"},
        MemoryCase{"AnEndlessFont", "\"$E\" --font=/dev/zero -o x.png zero.bin", 2,
                   "lumapix-export: /dev/zero: larger than 16 MiB: not a console font\n"},
        MemoryCase{"AFrameAStreamLacks", "head -c 9000 /dev/zero | \"$E\" -n 1-2 - > /dev/null", 1,
                   "lumapix-export: -: no frame 2 (frames 0 to 1)\n"}),
    [](const testing::TestParamInfo<MemoryCase>& info) { return info.param.name; });

// However little memory there is, a run ends by an exit: 0, 2 with one line, or the loader's 127
// when not even the libraries fit.
TEST(ExporterMemory, ShortOfMemoryIsOneLineAndExitTwo) {
  if (AddressSanitizer) GTEST_SKIP() << "AddressSanitizer takes no address-space limit";
  TempDirectory work;
  WriteFile(work.Path() + "/pic.bin", MakeFrame(5));
  for (rlim_t mib = 4; mib <= 24; ++mib) {
    Outcome got = Limited(work.Path(), "exec \"$E\" --nine -o out.png pic.bin", mib << 20);
    ASSERT_EQ(got.signal, 0) << mib << " MiB: " << got.console;
    ASSERT_TRUE(got.exitCode == 0 || got.exitCode == 2 || got.exitCode == 127)
        << mib << " MiB: " << got.exitCode;
    if (got.exitCode == 2) {
      EXPECT_EQ(got.console, "lumapix-export: out of memory\n") << mib;
    }
  }
}

}  // namespace
}  // namespace e2e
