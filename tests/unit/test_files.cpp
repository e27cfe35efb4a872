// TextFile and RecordFile on real files in a fresh directory: buffering, positions, record
// counting, end tests and the codes left in PendingIoError.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "common/files.h"
#include "host/runtime_hooks.h"
#include "tests/unit/child_process.h"
#include "tests/unit/scratch_directory.h"

using namespace runtime;

namespace {

// Bytes that differ from position to position, so that a slice tells where it came from.
std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t state = 12345;
  for (char& c : bytes) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

class FilesTest : public ScratchDirectory {
 protected:
  void SetUp() override {
    ScratchDirectory::SetUp();
    PendingIoError = host::NoError;
  }
  RecordFile OpenRecords(const std::string& name, std::uint16_t recordSize) const {
    RecordFile file;
    AssignRecordFile(file, Path(name));
    OpenRecordFile(file, recordSize);
    EXPECT_EQ(PendingIoError, 0);
    return file;
  }
  static void WriteText(TextFile& file, const std::string& text) {
    for (char c : text) WriteCharToText(file, static_cast<std::uint8_t>(c));
  }
};

TEST_F(FilesTest, SeekToTheRecordAfterTheLastReadsNoRecord) {
  Put("pic.bin", Pattern(3 * 4000));
  RecordFile file = OpenRecords("pic.bin", 4000);
  std::vector<std::uint8_t> buffer(4000);
  for (std::int32_t record : {3, 10}) {
    SeekRecord(file, record);
    EXPECT_EQ(ReadRecords(file, buffer.data(), 1), 0);
    EXPECT_TRUE(IsAtEndOfFile(file));
    EXPECT_EQ(PendingIoError, 0);
  }
  CloseRecordFile(file);
}

TEST_F(FilesTest, TrailingPartialRecordIsReadButNotCounted) {
  std::string content = Pattern(2 * 4000 + 123);
  Put("pic.bin", content);
  RecordFile file = OpenRecords("pic.bin", 4000);
  EXPECT_EQ(GetRecordCount(file), 2u);
  std::vector<char> buffer(4000);
  SeekRecord(file, 2);
  EXPECT_EQ(ReadRecords(file, buffer.data(), 1), 0);
  EXPECT_EQ(std::string(buffer.data(), 123), content.substr(8000));
  EXPECT_EQ(PendingIoError, 0);
  CloseRecordFile(file);
}

// The position is n times the record size modulo 2^32, so large and negative record numbers
// land inside a small file.
TEST_F(FilesTest, SeekRecordWrapsModulo2To32) {
  std::string content = Pattern(16000);
  Put("pic.bin", content);
  RecordFile file = OpenRecords("pic.bin", 4000);
  struct Case {
    std::int32_t record;
    std::size_t position;
  } cases[] = {{2, 8000}, {1073742, 704}, {-1073741, 3296}};
  std::vector<char> buffer(4000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    SeekRecord(file, c.record);
    EXPECT_EQ(ReadRecords(file, buffer.data(), 1), 1);
    EXPECT_EQ(std::string(buffer.data(), 4000), content.substr(c.position, 4000));
  }
  EXPECT_EQ(PendingIoError, 0);
  CloseRecordFile(file);

  RecordFile bytes = OpenRecords("pic.bin", 1);
  SeekRecord(bytes, -1);  // 4294967295, past the end: no failure
  EXPECT_EQ(PendingIoError, 0);
  EXPECT_EQ(ReadRecords(bytes, buffer.data(), 1), 0);
  EXPECT_TRUE(IsAtEndOfFile(bytes));
  EXPECT_EQ(PendingIoError, 0);
  CloseRecordFile(bytes);
}

// 17 records of 4000 bytes are 68000 bytes: the 16-bit request asks for 2464 of them.
TEST_F(FilesTest, ReadRecordsRequestIsA16BitProduct) {
  std::string content = Pattern(100000);
  Put("pic.bin", content);
  RecordFile file = OpenRecords("pic.bin", 4000);
  std::vector<char> buffer(17 * 4000);
  EXPECT_EQ(ReadRecords(file, buffer.data(), 17), 0);
  EXPECT_EQ(ReadRecords(file, buffer.data(), 1), 1);
  EXPECT_EQ(std::string(buffer.data(), 4000), content.substr(2464, 4000));
  CloseRecordFile(file);
}

TEST_F(FilesTest, RecordCountIsWholeRecordsAndLeavesThePosition) {
  struct Case {
    std::size_t size;
    std::uint64_t records;
  } cases[] = {{0, 0}, {3999, 0}, {4000, 1}, {8001, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::string content = Pattern(c.size);
    Put("pic.bin", content);
    RecordFile file = OpenRecords("pic.bin", 4000);
    SeekRecord(file, 1);
    EXPECT_EQ(GetRecordCount(file), c.records);
    std::vector<char> buffer(4000);
    std::uint16_t read = ReadRecords(file, buffer.data(), 1);
    EXPECT_EQ(read, c.size >= 8000 ? 1 : 0);
    if (read == 1) {
      EXPECT_EQ(std::string(buffer.data(), 4000), content.substr(4000, 4000));
    }
    EXPECT_EQ(PendingIoError, 0);
    CloseRecordFile(file);
  }
}

TEST_F(FilesTest, ReadingPastTheEndSetsShortRead) {
  Put("ab.txt", "ab");
  RecordFile bytes = OpenRecords("ab.txt", 1);
  std::uint8_t byte = 0;
  ReadRecord(bytes, &byte);
  EXPECT_EQ(byte, 'a');
  ReadRecord(bytes, &byte);
  EXPECT_EQ(byte, 'b');
  EXPECT_EQ(PendingIoError, 0);
  ReadRecord(bytes, &byte);
  EXPECT_EQ(PendingIoError, host::ShortRead);
  CloseRecordFile(bytes);

  PendingIoError = host::NoError;
  Put("pic.bin", Pattern(4000 + 10));
  RecordFile records = OpenRecords("pic.bin", 4000);
  std::vector<std::uint8_t> record(4000);
  ReadRecord(records, record.data());
  EXPECT_EQ(PendingIoError, 0);
  ReadRecord(records, record.data());
  EXPECT_EQ(PendingIoError, host::ShortRead);
  CloseRecordFile(records);
}

TEST_F(FilesTest, EndTestFollowsAGrowingFile) {
  Put("grow.txt", "a");
  RecordFile file = OpenRecords("grow.txt", 1);
  std::uint8_t byte = 0;
  EXPECT_FALSE(IsAtEndOfFile(file));
  ReadRecord(file, &byte);
  EXPECT_TRUE(IsAtEndOfFile(file));
  std::ofstream(Path("grow.txt"), std::ios::app) << "b";
  EXPECT_FALSE(IsAtEndOfFile(file));
  ReadRecord(file, &byte);
  EXPECT_EQ(byte, 'b');
  EXPECT_TRUE(IsAtEndOfFile(file));
  EXPECT_EQ(PendingIoError, 0);
  CloseRecordFile(file);
}

TEST_F(FilesTest, EndTestEndsAShrinkingFileCleanly) {
  Put("shrink.txt", Pattern(100));
  RecordFile file = OpenRecords("shrink.txt", 1);
  EXPECT_FALSE(IsAtEndOfFile(file));
  SeekRecord(file, 50);
  std::filesystem::resize_file(Path("shrink.txt"), 30);
  EXPECT_TRUE(IsAtEndOfFile(file));
  EXPECT_EQ(PendingIoError, 0);
  CloseRecordFile(file);
}

// A copy of a file onto its own end: with the length frozen the copy stops after one round,
// though the file keeps growing while it is read; byte by byte and in runs of records.
TEST_F(FilesTest, FrozenLengthEndsACopyOntoTheSameFile) {
  const std::string content(300000, 'p');
  for (bool inRuns : {false, true}) {
    SCOPED_TRACE(inRuns ? "runs" : "bytes");
    Put("self.txt", content);
    RecordFile source = OpenRecords("self.txt", 1);
    TextFile destination;
    AssignTextFile(destination, Path("self.txt"));
    OpenTextForAppend(destination);
    ASSERT_EQ(PendingIoError, 0);
    EXPECT_TRUE(IsSameFile(source, destination));
    FreezeRecordFileLength(source);
    std::size_t copied = 0;
    std::vector<std::uint8_t> run(100000);
    while (!IsAtEndOfFile(source) && copied <= 2 * content.size()) {
      if (inRuns) {
        std::size_t got = ReadRecordRun(source, run.data(), run.size());
        WriteBytesToText(destination, run.data(), got);
        copied += got;
        continue;
      }
      std::uint8_t byte = 0;
      ReadRecord(source, &byte);
      WriteCharToText(destination, byte);
      ++copied;
    }
    CloseTextFile(destination);
    CloseRecordFile(source);
    EXPECT_EQ(PendingIoError, 0);
    EXPECT_EQ(copied, content.size());
    EXPECT_TRUE(Get("self.txt") == content + content);
  }
}

TEST_F(FilesTest, SameFileIsTheFileNotTheName) {
  Put("one.txt", "1");
  Put("two.txt", "2");
  std::filesystem::create_hard_link(Path("one.txt"), Path("alias.txt"));
  RecordFile records = OpenRecords("one.txt", 1);
  struct Case {
    const char* name;
    bool same;
  } cases[] = {{"one.txt", true}, {"alias.txt", true}, {"two.txt", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextFile text;
    AssignTextFile(text, Path(c.name));
    EXPECT_FALSE(IsSameFile(records, text));  // not open yet
    OpenTextForAppend(text);
    EXPECT_EQ(IsSameFile(records, text), c.same);
    CloseTextFile(text);
  }
  CloseRecordFile(records);
  EXPECT_EQ(PendingIoError, 0);
}

TEST_F(FilesTest, OperationsOnAClosedFileGiveInvalidHandle) {
  RecordFile records;
  AssignRecordFile(records, Path("never.bin"));
  TextFile text;
  AssignTextFile(text, Path("never.txt"));
  std::uint8_t byte = 0;
  char buffer[16];
  const std::pair<const char*, std::function<void()>> operations[] = {
      {"CloseTextFile", [&] { CloseTextFile(text); }},
      {"FlushTextBuffer", [&] { FlushTextBuffer(text); }},
      {"CloseRecordFile", [&] { CloseRecordFile(records); }},
      {"SeekRecord", [&] { SeekRecord(records, 1); }},
      {"ReadRecords", [&] { EXPECT_EQ(ReadRecords(records, buffer, 1), 0); }},
      {"ReadRecord", [&] { ReadRecord(records, &byte); }},
      {"ReadRecordRun", [&] { EXPECT_EQ(ReadRecordRun(records, &byte, 1), 0u); }},
      {"GetRecordCount", [&] { EXPECT_EQ(GetRecordCount(records), 0u); }},
      {"IsAtEndOfFile", [&] { EXPECT_TRUE(IsAtEndOfFile(records)); }},
      {"FreezeRecordFileLength", [&] { FreezeRecordFileLength(records); }},
  };
  for (const auto& [name, operation] : operations) {
    SCOPED_TRACE(name);
    PendingIoError = host::NoError;
    operation();
    EXPECT_EQ(PendingIoError, host::InvalidHandle);
  }
}

TEST_F(FilesTest, FailedOpenLeavesTheFileClosedAndNamed) {
  Put("locked.bin", "x");
  chmod(Path("locked.bin").c_str(), 0444);
  RecordFile records;
  AssignRecordFile(records, Path("locked.bin"));
  OpenRecordFile(records, 1);
  EXPECT_EQ(PendingIoError, host::AccessDenied);
  EXPECT_FALSE(records.IsOpen);

  PendingIoError = host::NoError;
  TextFile text;
  AssignTextFile(text, Path("missing.txt"));
  OpenTextForAppend(text);
  EXPECT_EQ(PendingIoError, host::FileNotFound);
  EXPECT_FALSE(text.IsOpen);
  EXPECT_EQ(text.Name, Path("missing.txt"));
  PendingIoError = host::NoError;
  CreateTextFile(text);
  EXPECT_EQ(PendingIoError, 0);
  EXPECT_TRUE(text.IsOpen);
  CloseTextFile(text);
  EXPECT_TRUE(std::filesystem::exists(Path("missing.txt")));
}

TEST_F(FilesTest, LongNamesAreKeptWhole) {
  std::string relative;
  for (int i = 0; i < 6; ++i) {
    relative += std::string(60, static_cast<char>('a' + i)) + "/";
    std::filesystem::create_directory(Path(relative));
  }
  relative += "picture.txt";
  ASSERT_GT(Path(relative).size(), 300u);
  TextFile text;
  AssignTextFile(text, Path(relative));
  EXPECT_EQ(text.Name, Path(relative));
  CreateTextFile(text);
  WriteText(text, "deep");
  CloseTextFile(text);
  EXPECT_EQ(PendingIoError, 0);
  EXPECT_EQ(Get(relative), "deep");
}

// The layer sees nothing of the text until 128 bytes have gathered or the file is closed.
TEST_F(FilesTest, TextGathersIn128ByteBuffers) {
  TextFile text;
  AssignTextFile(text, Path("out.txt"));
  CreateTextFile(text);
  ASSERT_TRUE(text.IsOpen);
  EXPECT_FALSE(text.IsDevice);
  std::uint64_t size = 0;
  WriteText(text, std::string(127, 'x'));
  ASSERT_EQ(host::DosFileSize(text.Handle, size), host::NoError);
  EXPECT_EQ(size, 0u);
  WriteText(text, "y");
  ASSERT_EQ(host::DosFileSize(text.Handle, size), host::NoError);
  EXPECT_EQ(size, 128u);
  EXPECT_EQ(text.Used, 0u);
  WriteText(text, "tail");
  CloseTextFile(text);
  EXPECT_EQ(PendingIoError, 0);
  EXPECT_FALSE(text.IsOpen);
  EXPECT_EQ(Get("out.txt"), std::string(127, 'x') + "ytail");
}

// Runs of bytes written to a text file after `before` bytes written one by one; as lines, each
// run is followed by its line end.
struct RunCase {
  std::size_t before;
  std::vector<std::size_t> runs;
  bool lines = false;
};

// Writes the case's runs of `bytes` from byte `before` on; returns the first byte not written.
std::size_t WriteRuns(TextFile& file, const RunCase& c, const std::string& bytes) {
  std::size_t at = c.before;
  for (std::size_t run : c.runs) {
    const auto* start = reinterpret_cast<const std::uint8_t*>(bytes.data() + at);
    if (c.lines)
      WriteLineToText(file, start, run);
    else
      WriteBytesToText(file, start, run);
    EXPECT_EQ(PendingIoError, 0);
    at += run;
  }
  return at;
}

// The text that the case makes, from its first byte on.
std::string TextOfRuns(const RunCase& c, const std::string& bytes) {
  std::string text = bytes.substr(0, c.before);
  std::size_t at = c.before;
  for (std::size_t run : c.runs) {
    text += bytes.substr(at, run) + (c.lines ? "\r\n" : "");
    at += run;
  }
  return text;
}

// A run hands its full buffers on where WriteCharToText, byte by byte, does: an end of the
// program after the runs leaves the same whole buffers in the file, and the buffer holds the
// same rest; the text goes on from there. The long runs cross the layer's 64 KiB write-behind.
// A line is its run and CR LF, byte by byte.
TEST_F(FilesTest, RunsOfBytesHandOnWhereByteByByteWould) {
  const RunCase cases[] = {{0, {1}},
                           {0, {127}},
                           {0, {128}},
                           {127, {1}},
                           {127, {130, 1, 1}},
                           {5, {80, 2, 80, 2, 80, 2}},
                           {60, {1000, 255, 256, 257}},
                           {100, {70000, 65536}},
                           {0, {126}, true},
                           {1, {126}, true},
                           {2, {126, 0, 127}, true},
                           {47, {80, 80, 80}, true},
                           {46, std::vector<std::size_t>(1700, 80), true},
                           {3, {70000, 79}, true}};
  const std::string bytes = Pattern(1 << 18);
  for (const RunCase& c : cases) {
    for (bool endAfterRuns : {false, true}) {
      SCOPED_TRACE(::testing::Message()
                   << c.before << " bytes before " << c.runs.size()
                   << (c.lines ? " lines" : " runs") << ", end after them: " << endAfterRuns);
      TextFile one, runs;
      AssignTextFile(one, Path("one.txt"));
      AssignTextFile(runs, Path("runs.txt"));
      CreateTextFile(one);
      CreateTextFile(runs);
      ASSERT_EQ(PendingIoError, 0);
      WriteText(runs, bytes.substr(0, c.before));
      const std::string text = TextOfRuns(c, bytes);
      if (endAfterRuns) {
        // The end steps write out what the layer holds; the child ends with the buffers full.
        ChildResult child = RunChild(
            [&] {
              WriteRuns(runs, c, bytes);
              WriteText(one, text);
              host::DosFlushAllHandles();
              return 0;
            },
            ChildOutput::Captured);
        ASSERT_EQ(child.exitCode, 0);
        std::size_t whole = text.size() / TextBufferSize * TextBufferSize;
        EXPECT_TRUE(Get("runs.txt") == text.substr(0, whole));
        EXPECT_TRUE(Get("one.txt") == Get("runs.txt"));
      } else {
        std::size_t at = WriteRuns(runs, c, bytes);
        WriteText(one, text);
        EXPECT_EQ(runs.Used, one.Used);
        EXPECT_EQ(std::string(runs.Room.at, runs.Room.at + runs.Used),
                  std::string(one.Room.at, one.Room.at + one.Used));
        WriteText(runs, bytes.substr(at, 300));
        WriteText(one, bytes.substr(at, 300));
        CloseTextFile(runs);
        CloseTextFile(one);
        EXPECT_EQ(PendingIoError, 0);
        EXPECT_TRUE(Get("runs.txt") == text + bytes.substr(at, 300));
        EXPECT_TRUE(Get("one.txt") == Get("runs.txt"));
      }
      if (runs.IsOpen) CloseTextFile(runs);
      if (one.IsOpen) CloseTextFile(one);
      PendingIoError = host::NoError;
    }
  }
}

// A text file that goes away open has handed on its full buffers: the end writes them out,
// and only the rest is lost, as at any end of the program.
TEST_F(FilesTest, AFileDestroyedOpenHasHandedOnItsFullBuffers) {
  const std::string bytes = Pattern(300);
  ChildResult child = RunChild(
      [&] {
        {
          TextFile text;
          AssignTextFile(text, Path("out.txt"));
          CreateTextFile(text);
          WriteText(text, bytes);
        }
        host::DosFlushAllHandles();
        return PendingIoError == 0 ? 0 : 1;
      },
      ChildOutput::Captured);
  EXPECT_EQ(child.exitCode, 0);
  EXPECT_TRUE(Get("out.txt") == bytes.substr(0, 2 * TextBufferSize));
}

// A call of the layer that writes out the handle's buffer while the text file fills the room
// lent to it: the full buffers handed on before it are in the file by then, and every byte
// written after it still reaches the file in order, across many rooms' worth of rows.
TEST_F(FilesTest, TextWrittenAcrossAWriteOutOfItsRoomStaysWhole) {
  const std::string before = Pattern(1000);
  const std::string rows = Pattern(3000 * 80);
  struct WriteOut {
    const char* name;
    void (*call)(host::DosHandle handle);
  };
  const WriteOut calls[] = {
      {"flush of all handles", [](host::DosHandle) { host::DosFlushAllHandles(); }},
      {"size query",
       [](host::DosHandle handle) {
         std::uint64_t size = 0;
         EXPECT_EQ(host::DosFileSize(handle, size), host::NoError);
       }},
  };
  for (const WriteOut& writeOut : calls) {
    SCOPED_TRACE(writeOut.name);
    TextFile text;
    AssignTextFile(text, Path("out.txt"));
    CreateTextFile(text);
    // Runs of bytes: their full buffers are committed in the room, with no call of the layer.
    for (std::size_t at = 0; at < before.size(); at += 100)
      WriteBytesToText(text, reinterpret_cast<const std::uint8_t*>(before.data() + at), 100);
    writeOut.call(text.Handle);
    const std::size_t handedOn = before.size() / TextBufferSize * TextBufferSize;
    EXPECT_TRUE(Get("out.txt") == before.substr(0, handedOn));
    std::string expected = before;
    for (std::size_t at = 0; at < rows.size(); at += 80) {
      WriteLineToText(text, reinterpret_cast<const std::uint8_t*>(rows.data() + at), 80);
      expected += rows.substr(at, 80) + "\r\n";
    }
    CloseTextFile(text);
    EXPECT_EQ(PendingIoError, 0);
    EXPECT_TRUE(Get("out.txt") == expected);
  }
}

// A device takes a run at once, as it takes every byte: nothing stays in the buffer, and a full
// device fails the run's write.
TEST_F(FilesTest, RunsOfBytesGoToADeviceAtOnce) {
  for (const char* device : {"/dev/null", "/dev/full"}) {
    SCOPED_TRACE(device);
    TextFile text;
    AssignTextFile(text, device);
    OpenTextForAppend(text);
    ASSERT_EQ(PendingIoError, 0);
    for (bool line : {false, true}) {
      if (line)
        WriteLineToText(text, reinterpret_cast<const std::uint8_t*>("row"), 3);
      else
        WriteBytesToText(text, reinterpret_cast<const std::uint8_t*>("row"), 3);
      EXPECT_EQ(text.Used, 0u);
      EXPECT_EQ(PendingIoError, std::string(device) == "/dev/full" ? host::DiskFull : 0);
      PendingIoError = host::NoError;
    }
    CloseTextFile(text);
  }
}

// A run of records reads what one read of the layer holds or brings, never past the end, and
// follows a file that grows; the record test and ReadRecord go on where it stopped.
TEST_F(FilesTest, RunsOfRecordsReadAsTheRecordsOneByOne) {
  std::string content = Pattern(200000);
  Put("pic.bin", content);
  RecordFile file = OpenRecords("pic.bin", 1);
  std::vector<std::uint8_t> buffer(100000);
  std::string read;
  std::uint8_t byte = 0;
  ReadRecord(file, &byte);
  read += static_cast<char>(byte);
  // A short request, then ones as long as the read-ahead and longer: each one read at most.
  for (std::size_t count : {std::size_t{10}, std::size_t{65536}, std::size_t{100000}}) {
    std::size_t got = ReadRecordRun(file, buffer.data(), count);
    EXPECT_GE(got, 1u);
    EXPECT_LE(got, std::min<std::size_t>(count, 65536));
    read.append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
  }
  while (!IsAtEndOfFile(file)) {
    std::size_t got = ReadRecordRun(file, buffer.data(), buffer.size());
    ASSERT_GE(got, 1u);
    read.append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
  }
  EXPECT_TRUE(read == content);
  EXPECT_EQ(ReadRecordRun(file, buffer.data(), buffer.size()), 0u);
  std::ofstream(Path("pic.bin"), std::ios::app) << "more";
  EXPECT_EQ(ReadRecordRun(file, buffer.data(), buffer.size()), 4u);
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 4), "more");
  EXPECT_EQ(PendingIoError, 0);
  CloseRecordFile(file);
}

TEST_F(FilesTest, EveryByteValueIsWrittenUnchanged) {
  std::string all;
  for (int round = 0; round < 2; ++round)
    for (int value = 0; value < 256; ++value) all += static_cast<char>(value);
  TextFile text;
  AssignTextFile(text, Path("bytes.bin"));
  CreateTextFile(text);
  WriteText(text, all);
  CloseTextFile(text);
  EXPECT_EQ(PendingIoError, 0);
  EXPECT_EQ(Get("bytes.bin"), all);
}

TEST_F(FilesTest, AppendedTextFollowsTheTextAlreadyThere) {
  struct Case {
    std::string existing;
  } cases[] = {{""}, {"last line without end"}, {"picture\x1A"}, {"line\r\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.existing);
    Put("dest.txt", c.existing);
    TextFile text;
    AssignTextFile(text, Path("dest.txt"));
    OpenTextForAppend(text);
    WriteText(text, "more");
    CloseTextFile(text);
    EXPECT_EQ(PendingIoError, 0);
    EXPECT_EQ(Get("dest.txt"), c.existing + "more");
  }
}

TEST_F(FilesTest, CreateEmptiesAndCreateNewRefusesAnExistingFile) {
  Put("dest.txt", "old text");
  TextFile text;
  AssignTextFile(text, Path("dest.txt"));
  CreateNewTextFile(text);
  EXPECT_EQ(PendingIoError, host::FileExists);
  EXPECT_FALSE(text.IsOpen);
  EXPECT_EQ(Get("dest.txt"), "old text");

  PendingIoError = host::NoError;
  CreateTextFile(text);
  CloseTextFile(text);
  EXPECT_EQ(Get("dest.txt"), "");

  AssignTextFile(text, Path("fresh.txt"));
  CreateNewTextFile(text);
  WriteText(text, "new");
  CloseTextFile(text);
  EXPECT_EQ(PendingIoError, 0);
  EXPECT_EQ(Get("fresh.txt"), "new");
}

// A device gets every byte at once, so the full device fails the very first write.
TEST_F(FilesTest, FullDeviceFailsTheFirstWrite) {
  TextFile text;
  AssignTextFile(text, "/dev/full");
  CreateTextFile(text);
  ASSERT_EQ(PendingIoError, 0);
  EXPECT_TRUE(text.IsDevice);
  WriteCharToText(text, 'x');
  EXPECT_EQ(PendingIoError, host::DiskFull);
  EXPECT_EQ(text.Used, 0u);
  PendingIoError = host::NoError;
  CloseTextFile(text);
  EXPECT_FALSE(text.IsOpen);
}

// A disk that fills up while the layer holds the text: the close reports it, and the file is
// closed all the same. The child's file size limit stands for the full disk. When the layer
// wrote behind before the close (as the process end does), the failure is owed to the close's
// first step, the last write of the buffer, and is kept though the close itself succeeds.
TEST_F(FilesTest, DiskFullFoundAtCloseIsReported) {
  for (bool writtenBehindFirst : {false, true}) {
    SCOPED_TRACE(writtenBehindFirst);
    std::string name = Path("full.txt");
    int code = RunChild([&] {
                 signal(SIGXFSZ, SIG_IGN);
                 struct rlimit limit = {1000, 1000};
                 setrlimit(RLIMIT_FSIZE, &limit);
                 TextFile text;
                 AssignTextFile(text, name);
                 CreateTextFile(text);
                 WriteText(text, std::string(5000, 'z'));
                 if (PendingIoError != 0 || text.Used == 0) return 200;
                 if (writtenBehindFirst) host::DosFlushAllHandles();
                 CloseTextFile(text);
                 if (text.IsOpen) return 201;
                 return static_cast<int>(PendingIoError);
               }).exitCode;
    EXPECT_EQ(code, host::DiskFull);
    EXPECT_EQ(Get("full.txt"), std::string(1000, 'z'));
  }
}

}  // namespace
