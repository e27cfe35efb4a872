/*
 * Checks how the viewer steps through a file of fixed-size text screens: which frames it shows,
 * which it refuses, and what the screen and the frame number hold afterwards. The fixture points
 * PictureName at a scratch file, the tests write frames at chosen offsets, and the results are
 * read from ScreenBuffer and CurrentFrame. These are globals shared with the viewer, so the setup
 * resets them before each test. Cases that may end the process run in a child and are judged by
 * its exit code.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/memory.h"
#include "pure/video_memory.h"
#include "tests/unit/child_process.h"
#include "tests/unit/scratch_directory.h"
#include "viewer/viewer.h"

using namespace runtime;

namespace {

class ViewerFrames : public ScratchDirectory {
 protected:
  void SetUp() override {
    ScratchDirectory::SetUp();
    PictureName = Path("pic.txt");
    host::ResetVideoModel();
    CurrentFrame = 0;
  }
  // A frame whose every cell holds `ch` in attribute 1Eh.
  static std::vector<char> Frame(char ch) {
    std::vector<char> frame(FrameSize);
    for (std::size_t i = 0; i < frame.size(); i += 2) {
      frame[i] = ch;
      frame[i + 1] = 0x1E;
    }
    return frame;
  }
  void WriteAt(std::uint64_t offset, const std::vector<char>& bytes) {
    // Opened without truncation, so frames written earlier stay. Writing past the end leaves a
    // hole that reads as zeros.
    int fd = open(PictureName.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)),
              static_cast<ssize_t>(bytes.size()));
    close(fd);
  }
  void Resize(std::uint64_t size) {
    ASSERT_EQ(truncate(PictureName.c_str(), static_cast<off_t>(size)), 0);
  }
  // One cell is enough to tell frames apart, since Frame fills a whole frame with one character.
  static char Shown() { return static_cast<char>(ScreenBuffer[0]); }
};

TEST_F(ViewerFrames, WholeFramesOnlyAndTheTailNeverShows) {
  WriteAt(0, Frame('A'));
  WriteAt(FrameSize, Frame('B'));
  // One byte short of a 4000-byte frame.
  WriteAt(2 * FrameSize, std::vector<char>(3999, 'T'));
  EXPECT_TRUE(ShowFrame(1));
  EXPECT_EQ(Shown(), 'B');
  EXPECT_FALSE(ShowFrame(2));
  EXPECT_EQ(Shown(), 'B') << "a failed step must leave the screen as it was";
  CurrentFrame = 1;
  NextFrame();
  EXPECT_EQ(CurrentFrame, 1);
  PreviousFrame();
  EXPECT_EQ(CurrentFrame, 0);
  EXPECT_EQ(Shown(), 'A');
  EXPECT_EQ(std::memcmp(ScreenBuffer, Frame('A').data(), FrameSize), 0);
}

TEST_F(ViewerFrames, AppendedFramesBecomeReachableAndAShrunkFileStillStepsBack) {
  WriteAt(0, Frame('A'));
  ShowFrame(0);
  NextFrame();
  EXPECT_EQ(CurrentFrame, 0);
  WriteAt(FrameSize, Frame('B'));
  NextFrame();
  EXPECT_EQ(CurrentFrame, 1);
  EXPECT_EQ(Shown(), 'B');
  // Half a frame is left, so not even frame 0 is whole and the screen keeps B.
  Resize(FrameSize / 2);
  PreviousFrame();
  EXPECT_EQ(CurrentFrame, 0) << "the step back stands even when the frame is gone";
  EXPECT_EQ(Shown(), 'B');
}

TEST_F(ViewerFrames, MinusAtFrameZeroOpensNothing) {
  // No picture file exists: an open would end the child with the fatal check's code 2.
  int code = RunChild([] {
               CurrentFrame = 0;
               PreviousFrame();
               return CurrentFrame == 0 ? 0 : 1;
             }).exitCode;
  EXPECT_EQ(code, 0);
}

TEST_F(ViewerFrames, SuccessorOfFrame32767ReadsNothingEvenInAFileAbove4GiB) {
  // Frame 32767 is whole; the 32-bit wrap of frame -32768 lands at 4,163,895,296, inside the file.
  const std::uint64_t wrapped = (1ULL << 32) - 32768ULL * FrameSize;
  WriteAt(32767ULL * FrameSize, Frame('L'));
  // A reader that wrapped the offset to 32 bits would find this frame and show W instead of L.
  WriteAt(wrapped, Frame('W'));
  Resize((1ULL << 32) + 2 * FrameSize);
  CurrentFrame = 32767;
  ASSERT_TRUE(ShowFrame(32767));
  NextFrame();
  EXPECT_EQ(CurrentFrame, 32767);
  EXPECT_EQ(Shown(), 'L');
  EXPECT_FALSE(ShowFrame(-32768));
  EXPECT_EQ(Shown(), 'L');
}

// Short of memory, the viewer fails where it asks for the frame buffer (203), not at the open.
TEST_F(ViewerFrames, MemoryShortForTheFrameBufferEndsWith203) {
  WriteAt(0, Frame('A'));
  int code = RunChild([] {
               int null = open("/dev/null", O_WRONLY);
               dup2(null, STDOUT_FILENO);  // the report
               SetBlockAllocator([](std::size_t) -> void* { return nullptr; });
               ShowFrame(0);
               // Reached only if ShowFrame returns, so 0 instead of 203 means that the failed
               // allocation did not end the child.
               return 0;
             }).exitCode;
  EXPECT_EQ(code, 203);
}

}  // namespace
