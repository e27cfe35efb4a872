// The converter's copy loop against the plain loop it stands for: the end test, one byte read,
// one byte written and, after every 80th, CR LF and the progress line. A break at any progress
// line must leave the destination exactly as the plain loop leaves it, whatever the source size
// and whatever text the destination held before.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/console.h"
#include "common/files.h"
#include "common/runtime.h"
#include "converter/converter.h"
#include "host/process.h"
#include "tests/unit/child_process.h"
#include "tests/unit/scratch_directory.h"

using namespace runtime;

namespace {

constexpr std::uint8_t CarriageReturn = 13;
constexpr std::uint8_t LineFeed = 10;

// The console write at which the break comes (1: "0% completed.", n + 1: the line after row n,
// past the rows: the final line end); 0 for none.
int BreakAtWrite = 0;
int ConsoleWrites = 0;

// The break check of every console write: Ctrl-Break pressed just before the chosen one.
void BreakAtChosenWrite() {
  if (++ConsoleWrites == BreakAtWrite) BreakRequested = 1;
  HandleBreak();
}

// The copy as the plain loop makes it, one byte at a time through ReadRecord and WriteCharToText.
void CopyByteByByte() {
  CopyLoopState loop = CopyLoopForTests();
  for (;;) {
    bool atEnd = IsAtEndOfFile(loop.Source);
    CheckIo();
    if (atEnd) return;
    std::uint8_t byte = 0;
    ReadRecord(loop.Source, &byte);
    CheckIo();
    WriteCharToText(loop.Destination, byte);
    CheckIo();
    ++loop.BytesDone;
    if (++loop.Column < RowLength) continue;
    WriteCharToText(loop.Destination, CarriageReturn);
    CheckIo();
    WriteCharToText(loop.Destination, LineFeed);
    CheckIo();
    loop.Column = 0;
    WriteIntegerAndTextToConsole(ProgressFigure(loop.BytesDone, loop.SourceSize), "% completed.");
    CheckIo();
    MoveCursor(1, GetCursorRow());
  }
}

// Both files opened as the converter opens them, the copy, the closes and the final line end.
void ConvertByteByByte() {
  CopyLoopState loop = CopyLoopForTests();
  OpenDestination();
  OpenSource();
  loop.SourceSize = GetRecordCount(loop.Source);
  CheckIo();
  loop.Column = 0;
  loop.BytesDone = 0;
  WriteToConsole("0% completed.");
  CheckIo();
  MoveCursor(1, GetCursorRow());
  CopyByteByByte();
  CloseTextFile(loop.Destination);
  CheckIo();
  CloseRecordFile(loop.Source);
  CheckIo();
  WriteLineToConsole();
  CheckIo();
}

struct CopyCase {
  std::size_t sourceBytes;
  std::size_t before;  // bytes in the destination before the run
  int breakAtLine;     // the progress line the break comes at (0: "0% completed."), -1 none
};

class ConverterCopy : public ScratchDirectory {
 protected:
  // Runs one conversion in a child with no terminal, the console text thrown away; the
  // destination starts as `before` bytes. Returns the exit code.
  int Run(const CopyCase& c, const std::string& destination, void (*convert)()) {
    Put(destination, Fill(c.before));
    std::string names[] = {"griscopy", Path(destination), Path("pic.bin")};
    char* argv[] = {names[0].data(), names[1].data(), names[2].data(), nullptr};
    BreakAtWrite = c.breakAtLine + 1;
    return RunChild(
               [&] {
                 int null = open("/dev/null", O_WRONLY);
                 dup2(null, STDERR_FILENO);
                 RegisterRuntimeHooks();
                 host::SetCommandLine(3, argv);
                 if (InitConsole(BreakAtChosenWrite, BreakCheckRuns::AfterEach) != host::NoError)
                   return 200;
                 convert();
                 EndProgram(ExitDone);
               },
               ChildOutput::Captured)
        .exitCode;
  }

  // Text that tells its own bytes from the converter's.
  static std::string Fill(std::size_t size) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 23);
    return text;
  }
};

TEST_F(ConverterCopy, ABreakAtAnyProgressLineLeavesWhatTheByteByByteCopyLeaves) {
  // Rows around the read-ahead window of 64 KiB: row 819 crosses it, 1638 the second.
  const std::size_t sizes[] = {79, 65520, 65535, 65600, 65617, 2 * 65536 + 240};
  const std::size_t befores[] = {0, 1, 127, 128};
  const int lines[] = {-1, 0, 1, 2, 818, 819, 820, 1637, 1638, 1639, 1640};
  std::string source;
  for (std::size_t i = 0; i < sizes[std::size(sizes) - 1]; ++i)
    source += static_cast<char>(i * 7 + i / 80);
  for (std::size_t size : sizes) {
    Put("pic.bin", source.substr(0, size));
    int rows = static_cast<int>(size / RowLength);
    for (std::size_t before : befores) {
      for (int line : lines) {
        // Lines past the last row break at the final line end; one such case a size.
        if (line > rows + 1 || (line == rows + 1 && before != 0)) continue;
        CopyCase c{size, before, line};
        SCOPED_TRACE(::testing::Message()
                     << size << " bytes after " << before << ", break at line " << line);
        int plainExit = Run(c, "plain.txt", ConvertByteByByte);
        int exit = Run(c, "out.txt", ConvertPicture);
        EXPECT_EQ(plainExit, line < 0 ? 0 : 255);
        EXPECT_EQ(exit, plainExit);
        std::string plain = Get("plain.txt");
        ASSERT_GE(plain.size(), before);
        if (line >= 0 && line <= rows) {
          EXPECT_EQ((plain.size() - before) % TextBufferSize, 0u) << "whole text buffers only";
        }
        EXPECT_TRUE(Get("out.txt") == plain)
            << Get("out.txt").size() << " bytes, not " << plain.size();
      }
    }
  }
}

}  // namespace
