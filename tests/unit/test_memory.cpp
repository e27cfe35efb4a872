// The memory block: blocks apart, the allocator asked, and the end when memory is exhausted.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/memory.h"

using namespace runtime;

namespace {

// Two blocks live at once are apart: each keeps the bytes written to it.
TEST(AllocateBlockTest, GivesBlocksThatKeepTheirBytesApart) {
  auto* first = static_cast<unsigned char*>(AllocateBlock(4000));
  auto* second = static_cast<unsigned char*>(AllocateBlock(4000));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  std::memset(first, 0xAB, 4000);
  // Filled after the first block, so an overlap would show as 0xCD in the first.
  std::memset(second, 0xCD, 4000);
  // The first, a middle and the last byte of the 4000.
  for (int i : {0, 1999, 3999}) {
    EXPECT_EQ(first[i], 0xAB) << i;
    EXPECT_EQ(second[i], 0xCD) << i;
  }
  FreeBlock(second, 4000);
  FreeBlock(first, 4000);
}

std::size_t AskedSize = 0;
// Static storage, larger than the 40 bytes asked for; the test must not pass it to FreeBlock.
unsigned char RecordedBlock[64];
void* RecordTheSize(std::size_t size) {
  AskedSize = size;
  return RecordedBlock;
}

TEST(AllocateBlockTest, AsksTheAllocatorForTheSizeAndGivesItsBlock) {
  SetBlockAllocator(RecordTheSize);
  void* block = AllocateBlock(40);
  // Put back before the checks, since the setting outlasts the test and later blocks would all be
  // RecordedBlock.
  SetBlockAllocator(nullptr);
  EXPECT_EQ(AskedSize, 40u);
  EXPECT_EQ(block, RecordedBlock);
}

void* RefuseEverything(std::size_t) {
  return nullptr;
}

// Memory that cannot be had ends the program with code 203 and the report on standard output.
TEST(AllocateBlockDeathTest, ExhaustedMemoryEndsTheProgramWith203) {
  std::string report =
      (std::filesystem::temp_directory_path() / ("report-" + std::to_string(getpid()))).string();
  // The block runs in a child process, so its redirected output and refusing allocator do not
  // reach the other tests. The empty pattern is matched against standard error only, which is why
  // standard output goes to a file.
  EXPECT_EXIT(
      {
        int out = open(report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || dup2(out, STDOUT_FILENO) < 0) std::abort();
        SetBlockAllocator(RefuseEverything);
        AllocateBlock(4000);
      },
      ::testing::ExitedWithCode(203), "");
  std::ifstream in(report, std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(in), {}};
  std::filesystem::remove(report);
  const std::string prefix = "Runtime error 203 at ";
  // The 12 are nine characters of location, as in 0001:2ABC, and three of ".\r\n". ASSERT stops
  // here on a short report, before substr and location[4] reach past its end.
  ASSERT_EQ(text.size(), prefix.size() + 12) << text;
  EXPECT_EQ(text.substr(0, prefix.size()), prefix);
  std::string location = text.substr(prefix.size(), 9);
  EXPECT_EQ(location.find_first_not_of("0123456789ABCDEF:"), std::string::npos) << location;
  EXPECT_EQ(location[4], ':');
  EXPECT_EQ(text.substr(prefix.size() + 9), ".\r\n");
  // An all-zero location would name no place in the program.
  EXPECT_EQ(text.find("0000:0000"), std::string::npos);
}

TEST(AllocateBlockTest, StandardAllocatorComesBack) {
  // Refusing first shows that nullptr really replaces the allocator set before it.
  SetBlockAllocator(RefuseEverything);
  SetBlockAllocator(nullptr);
  void* block = AllocateBlock(16);
  EXPECT_NE(block, nullptr);
  FreeBlock(block, 16);
}

}  // namespace
