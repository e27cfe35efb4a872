// The DOS file calls on real files in a fresh directory: error codes, the read-only attribute,
// read-ahead and write-behind, growing, shrinking and frozen files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "host/dos_files.h"
#include "host/runtime_hooks.h"
#include "tests/other_user.h"
#include "tests/unit/child_process.h"
#include "tests/unit/sanitizers.h"
#include "tests/unit/scratch_directory.h"

namespace {

using namespace host;

class DosFilesTest : public ScratchDirectory {
 protected:
  // The size the file system holds, past the layer's buffers.
  off_t SizeOnDisk(const std::string& name) const {
    struct stat status {};
    stat(Path(name).c_str(), &status);
    return status.st_size;
  }
  static std::string ReadAll(DosHandle handle, std::size_t most) {
    std::string bytes(most, '\0');
    std::size_t done = 0;
    EXPECT_EQ(DosRead(handle, bytes.data(), most, done), NoError);
    bytes.resize(done);
    return bytes;
  }
};

enum class Call { Open, Append, Create, CreateNew, Attributes };

DosCode Perform(Call call, const std::string& name, DosHandle& handle) {
  std::uint16_t attributes = 0;
  switch (call) {
    case Call::Open:
      return DosOpen(name, handle);
    case Call::Append:
      return DosOpenForAppend(name, handle);
    case Call::Create:
      return DosCreate(name, handle);
    case Call::CreateNew:
      return DosCreateNew(name, handle);
    case Call::Attributes:
      return DosGetAttributes(name, attributes);
  }
  return NoError;
}

TEST_F(DosFilesTest, FailedOpensGiveTheNearestDosCode) {
  Put("file.txt", "content");
  std::filesystem::create_directory(Path("dir"));
  const std::string tooLong(NAME_MAX + 1, 'n');
  struct Case {
    Call call;
    std::string name;
    DosCode expected;
  } cases[] = {
      {Call::Open, "missing.txt", FileNotFound},
      {Call::Attributes, "missing.txt", FileNotFound},
      {Call::Open, "nodir/missing.txt", PathNotFound},
      {Call::Create, "nodir/new.txt", PathNotFound},
      {Call::CreateNew, "nodir/new.txt", PathNotFound},
      {Call::Attributes, "nodir/missing.txt", PathNotFound},
      {Call::Open, "file.txt/inner", PathNotFound},
      {Call::Open, tooLong, PathNotFound},
      {Call::Create, tooLong, PathNotFound},
      {Call::Open, "dir", AccessDenied},
      {Call::Append, "dir", AccessDenied},
      {Call::Create, "dir", AccessDenied},
      {Call::CreateNew, "file.txt", FileExists},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DosHandle handle = 7;
    EXPECT_EQ(Perform(c.call, Path(c.name), handle), c.expected);
    if (c.call != Call::Attributes) {
      EXPECT_EQ(handle, NoHandle);
    }
  }
  EXPECT_EQ(Get("file.txt"), "content");
}

// The check holds for root too: the test may well run as root.
TEST_F(DosFilesTest, ReadOnlyFileIsNeitherOpenedForWritingNorCreatedOver) {
  Put("locked.txt", "precious");
  chmod(Path("locked.txt").c_str(), 0444);
  for (Call call : {Call::Open, Call::Append, Call::Create}) {
    DosHandle handle = NoHandle;
    EXPECT_EQ(Perform(call, Path("locked.txt"), handle), AccessDenied);
    EXPECT_EQ(handle, NoHandle);
  }
  EXPECT_EQ(Get("locked.txt"), "precious");
  std::uint16_t attributes = 0;
  EXPECT_EQ(DosGetAttributes(Path("locked.txt"), attributes), NoError);
  EXPECT_EQ(attributes, ReadOnlyAttribute);
}

TEST_F(DosFilesTest, AttributesTellDirectoriesFromFiles) {
  Put("file.txt", "x");
  std::filesystem::create_directory(Path("dir"));
  std::uint16_t attributes = 0xFF;
  EXPECT_EQ(DosGetAttributes(Path("file.txt"), attributes), NoError);
  EXPECT_EQ(attributes, 0);
  EXPECT_EQ(DosGetAttributes(Path("dir"), attributes), NoError);
  EXPECT_EQ(attributes, DirectoryAttribute);
}

// Each open that succeeds, on a file that exists or not: where the first write lands. A umask
// that strips the write bits must not make a new file count as read-only.
TEST_F(DosFilesTest, OpensThatSucceedAndWhereTheirWritesLand) {
  struct Case {
    const char* name;
    Call call;
    const char* existing;  // nullptr: no such file
    mode_t umask;
    const char* written;
    const char* expected;
  };
  const Case cases[] = {
      {"open writes from the start", Call::Open, "old content", 022, "NEW", "NEW content"},
      {"append follows the text", Call::Append, "old", 022, "+new", "old+new"},
      {"create empties a writable file", Call::Create, "old content", 022, "new", "new"},
      {"create makes a new file", Call::Create, nullptr, 022, "abc", "abc"},
      {"create new makes a new file", Call::CreateNew, nullptr, 022, "fresh", "fresh"},
      {"create under a read-only umask", Call::Create, nullptr, 0222, "abc", "abc"},
      {"create new under a read-only umask", Call::CreateNew, nullptr, 0222, "abc", "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(Path("file.txt"));
    if (c.existing != nullptr) Put("file.txt", c.existing);
    mode_t saved = umask(c.umask);
    DosHandle handle = NoHandle;
    DosCode opened = Perform(c.call, Path("file.txt"), handle);
    umask(saved);
    ASSERT_EQ(opened, NoError);
    EXPECT_EQ(DosWrite(handle, c.written, std::strlen(c.written)), NoError);
    EXPECT_EQ(DosClose(handle), NoError);
    EXPECT_EQ(Get("file.txt"), c.expected);
  }
}

TEST_F(DosFilesTest, FullDeviceFailsTheWriteAtOnce) {
  DosHandle handle = NoHandle;
  ASSERT_EQ(DosOpen("/dev/full", handle), NoError);
  EXPECT_TRUE(DosIsCharacterDevice(handle));
  EXPECT_EQ(DosWrite(handle, "x", 1), DiskFull);
  EXPECT_EQ(DosClose(handle), NoError);
}

// Opens the file again and again until the open fails; the failure's code, or 200 when a
// handle outside the handle table was given out.
int OpenUntilFailure(const std::string& name) {
  for (int i = 0; i < 100000; ++i) {
    DosHandle handle = NoHandle;
    DosCode code = DosOpen(name, handle);
    if (code != NoError) return code;
    if (handle >= MaxHandles) return 200;
  }
  return 201;
}

TEST_F(DosFilesTest, RunningOutOfHandlesIsTooManyOpenFiles) {
  Put("file.txt", "x");
  std::string name = Path("file.txt");
  EXPECT_EQ(RunChild([&] { return OpenUntilFailure(name); }).exitCode, TooManyOpenFiles)
      << "the handle table";
  EXPECT_EQ(RunChild([&] {
              struct rlimit limit = {12, 12};
              setrlimit(RLIMIT_NOFILE, &limit);
              return OpenUntilFailure(name);
            }).exitCode,
            TooManyOpenFiles)
      << "the system's descriptor limit";
}

TEST_F(DosFilesTest, WritesStayBehindUntilWrittenOut) {
  DosHandle handle = NoHandle;
  ASSERT_EQ(DosCreate(Path("out.txt"), handle), NoError);
  std::string block(128, 'b');
  for (int i = 0; i < 10; ++i) ASSERT_EQ(DosWrite(handle, block.data(), block.size()), NoError);
  EXPECT_EQ(SizeOnDisk("out.txt"), 0);
  std::uint64_t size = 0;
  EXPECT_EQ(DosFileSize(handle, size), NoError);
  EXPECT_EQ(size, 1280u);
  EXPECT_EQ(DosWrite(handle, "tail", 4), NoError);
  DosFlushAllHandles();
  EXPECT_EQ(SizeOnDisk("out.txt"), 1284);
  EXPECT_EQ(DosClose(handle), NoError);
  EXPECT_EQ(Get("out.txt"), std::string(1280, 'b') + "tail");
}

// A read of some bytes takes what the read-ahead holds, or makes one read, straight into the
// caller's buffer when it asks for a whole buffer or more; either way reads and writes go on
// at one position.
TEST_F(DosFilesTest, ReadSomeTakesOneReadAndKeepsThePosition) {
  std::string content;
  for (int i = 0; i < 200000; ++i) content += static_cast<char>(i * 7 + i / 256);
  Put("big.bin", content);
  DosHandle handle = NoHandle;
  ASSERT_EQ(DosOpen(Path("big.bin"), handle), NoError);
  std::string buffer(100000, '\0');
  std::size_t at = 0;
  // What the read-ahead holds, then the rest of it, then one read past it; then a write.
  for (std::size_t count : {std::size_t{10}, std::size_t{100000}, std::size_t{100000}}) {
    std::size_t done = 0;
    ASSERT_EQ(DosReadSome(handle, buffer.data(), count, done), NoError);
    ASSERT_GE(done, 1u);
    EXPECT_LE(done, std::min<std::size_t>(count, 65536));
    EXPECT_TRUE(buffer.compare(0, done, content, at, done) == 0) << "at " << at;
    at += done;
  }
  EXPECT_EQ(DosWrite(handle, "XY", 2), NoError);
  EXPECT_EQ(ReadAll(handle, 3), content.substr(at + 2, 3));
  EXPECT_EQ(DosSeek(handle, 0), NoError);
  std::string expected = content;
  expected.replace(at, 2, "XY");
  EXPECT_TRUE(ReadAll(handle, 300000) == expected);
  std::size_t done = 1;
  EXPECT_EQ(DosReadSome(handle, buffer.data(), buffer.size(), done), NoError);
  EXPECT_EQ(done, 0u) << "the end";
  EXPECT_EQ(DosClose(handle), NoError);
}

TEST_F(DosFilesTest, ReadsAndWritesShareOnePosition) {
  Put("mix.txt", "abcdefgh");
  DosHandle handle = NoHandle;
  ASSERT_EQ(DosOpen(Path("mix.txt"), handle), NoError);
  EXPECT_EQ(ReadAll(handle, 2), "ab");
  EXPECT_EQ(DosWrite(handle, "XY", 2), NoError);
  EXPECT_EQ(ReadAll(handle, 2), "ef");
  EXPECT_EQ(DosSeek(handle, 0), NoError);
  EXPECT_EQ(ReadAll(handle, 100), "abXYefgh");
  EXPECT_EQ(DosClose(handle), NoError);
  EXPECT_EQ(Get("mix.txt"), "abXYefgh");

  // Writes gathered behind, then a read, then a write in the middle of the read window.
  Put("mix.txt", "0123456789");
  ASSERT_EQ(DosOpen(Path("mix.txt"), handle), NoError);
  EXPECT_EQ(DosWrite(handle, "AB", 2), NoError);
  EXPECT_EQ(DosWrite(handle, "CD", 2), NoError);
  EXPECT_EQ(ReadAll(handle, 2), "45");
  EXPECT_EQ(DosWrite(handle, "X", 1), NoError);
  EXPECT_EQ(ReadAll(handle, 100), "789");
  EXPECT_EQ(DosClose(handle), NoError);
  EXPECT_EQ(Get("mix.txt"), "ABCD45X789");
}

TEST_F(DosFilesTest, LargeReadsCrossTheReadAheadWindow) {
  std::string content;
  for (int i = 0; i < 200000; ++i) content += static_cast<char>(i * 7 + i / 256);
  Put("big.bin", content);
  DosHandle handle = NoHandle;
  ASSERT_EQ(DosOpen(Path("big.bin"), handle), NoError);
  bool atEnd = true;
  ASSERT_EQ(DosAtEnd(handle, atEnd), NoError);
  EXPECT_FALSE(atEnd);
  EXPECT_EQ(ReadAll(handle, 1), content.substr(0, 1));
  EXPECT_EQ(ReadAll(handle, 150000), content.substr(1, 150000));
  EXPECT_EQ(ReadAll(handle, 100000), content.substr(150001));
  EXPECT_EQ(DosAtEnd(handle, atEnd), NoError);
  EXPECT_TRUE(atEnd);
  EXPECT_EQ(DosClose(handle), NoError);
}

TEST_F(DosFilesTest, FrozenLengthEndsReadsWhereTheFileEndedThen) {
  Put("grow.txt", "0123456789");
  DosHandle reader = NoHandle, writer = NoHandle;
  ASSERT_EQ(DosOpen(Path("grow.txt"), reader), NoError);
  ASSERT_EQ(DosFreezeLength(reader), NoError);
  ASSERT_EQ(DosOpenForAppend(Path("grow.txt"), writer), NoError);
  EXPECT_EQ(DosWrite(writer, "abcdefghij", 10), NoError);
  EXPECT_EQ(DosClose(writer), NoError);
  EXPECT_EQ(ReadAll(reader, 100), "0123456789");
  bool atEnd = false;
  EXPECT_EQ(DosAtEnd(reader, atEnd), NoError);
  EXPECT_TRUE(atEnd);
  std::uint64_t size = 0;
  EXPECT_EQ(DosFileSize(reader, size), NoError);
  EXPECT_EQ(size, 20u);
  EXPECT_EQ(DosClose(reader), NoError);
}

TEST_F(DosFilesTest, SeekPastTheEndReadsNothingAndWritesThere) {
  Put("short.txt", "0123456789");
  DosHandle handle = NoHandle;
  ASSERT_EQ(DosOpen(Path("short.txt"), handle), NoError);
  EXPECT_EQ(DosSeek(handle, 1000), NoError);
  bool atEnd = false;
  EXPECT_EQ(DosAtEnd(handle, atEnd), NoError);
  EXPECT_TRUE(atEnd);
  EXPECT_EQ(ReadAll(handle, 10), "");
  EXPECT_EQ(DosWrite(handle, "z", 1), NoError);
  EXPECT_EQ(DosClose(handle), NoError);
  EXPECT_EQ(SizeOnDisk("short.txt"), 1001);
}

TEST_F(DosFilesTest, SameFileMeansSameDeviceAndInode) {
  Put("one.txt", "1");
  Put("two.txt", "2");
  std::filesystem::create_hard_link(Path("one.txt"), Path("link.txt"));
  DosHandle one = NoHandle, again = NoHandle, link = NoHandle, two = NoHandle;
  ASSERT_EQ(DosOpen(Path("one.txt"), one), NoError);
  ASSERT_EQ(DosOpen(Path("one.txt"), again), NoError);
  ASSERT_EQ(DosOpen(Path("link.txt"), link), NoError);
  ASSERT_EQ(DosOpen(Path("two.txt"), two), NoError);
  EXPECT_TRUE(DosSameFile(one, again));
  EXPECT_TRUE(DosSameFile(one, link));
  EXPECT_FALSE(DosSameFile(one, two));
  for (DosHandle handle : {one, again, link, two}) EXPECT_EQ(DosClose(handle), NoError);
}

TEST_F(DosFilesTest, CallsOnAHandleThatIsNotOpenGiveInvalidHandle) {
  Put("file.txt", "x");
  DosHandle handle = NoHandle;
  ASSERT_EQ(DosOpen(Path("file.txt"), handle), NoError);
  ASSERT_EQ(DosClose(handle), NoError);
  char byte = 0;
  std::size_t done = 0;
  std::uint64_t size = 0;
  bool atEnd = false;
  for (DosHandle bad : {handle, NoHandle, MaxHandles}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(DosClose(bad), InvalidHandle);
    EXPECT_EQ(DosRead(bad, &byte, 1, done), InvalidHandle);
    EXPECT_EQ(DosWrite(bad, &byte, 1), InvalidHandle);
    EXPECT_EQ(DosSeek(bad, 0), InvalidHandle);
    EXPECT_EQ(DosFileSize(bad, size), InvalidHandle);
    EXPECT_EQ(DosAtEnd(bad, atEnd), InvalidHandle);
  }
}

// What follows a write-behind that the file system refuses part of. The child lowers its file
// size limit to 1000 bytes and hands over 5000: the failure shows only at the named call.
struct DeferredCase {
  const char* call;
  std::function<DosCode(DosHandle)> run;
};

TEST_F(DosFilesTest, WriteBehindFailureIsReportedByTheNextCall) {
  std::string big(70000, 'w');
  const DeferredCase cases[] = {
      {"close", [](DosHandle h) { return DosClose(h); }},
      {"size",
       [](DosHandle h) {
         std::uint64_t s;
         return DosFileSize(h, s);
       }},
      {"read",
       [](DosHandle h) {
         char b;
         std::size_t d;
         return DosRead(h, &b, 1, d);
       }},
      {"seek", [](DosHandle h) { return DosSeek(h, 0); }},
      {"end test",
       [](DosHandle h) {
         bool e;
         return DosAtEnd(h, e);
       }},
      {"large write", [&](DosHandle h) { return DosWrite(h, big.data(), big.size()); }},
  };
  for (const DeferredCase& c : cases) {
    SCOPED_TRACE(c.call);
    std::string name = Path("limited.txt");
    int code = RunChild([&] {
                 signal(SIGXFSZ, SIG_IGN);
                 struct rlimit limit = {1000, 1000};
                 setrlimit(RLIMIT_FSIZE, &limit);
                 DosHandle handle = NoHandle;
                 if (DosCreate(name, handle) != NoError) return 200;
                 std::string bytes(5000, 'x');
                 if (DosWrite(handle, bytes.data(), bytes.size()) != NoError) return 201;
                 return static_cast<int>(c.run(handle));
               }).exitCode;
    EXPECT_EQ(code, DiskFull);
    EXPECT_EQ(SizeOnDisk("limited.txt"), 1000);
  }
}

// Mounts the directory read-only in a private mount namespace of this (child) process; false
// when the system does not allow it.
bool MountReadOnly(const std::string& directory) {
  if (unshare(CLONE_NEWNS) != 0) return false;
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  if (mount(directory.c_str(), directory.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
  return mount(nullptr, directory.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

// A read-only file system is a write-protected disk: opens succeed for reading, writes and
// creates fail with 150. The child gives the number of the first step that went wrong.
TEST_F(DosFilesTest, ReadOnlyFileSystemIsAWriteProtectedDisk) {
  std::filesystem::create_directory(Path("disk"));
  Put("disk/file.txt", "data");
  std::string disk = Path("disk");
  int step = RunChild([&] {
               if (!MountReadOnly(disk)) return 77;
               DosHandle handle = NoHandle;
               if (DosOpen(disk + "/file.txt", handle) != NoError) return 1;
               char bytes[8];
               std::size_t done = 0;
               if (DosRead(handle, bytes, sizeof bytes, done) != NoError || done != 4) return 2;
               if (DosWrite(handle, "x", 1) != CriticalWriteProtected) return 3;
               if (DosClose(handle) != NoError) return 4;
               if (DosCreate(disk + "/file.txt", handle) != CriticalWriteProtected) return 5;
               if (DosCreate(disk + "/new.txt", handle) != CriticalWriteProtected) return 6;
               return 0;
             }).exitCode;
  if (step == 77) GTEST_SKIP() << "no private read-only mount here";
  EXPECT_EQ(step, 0);
  EXPECT_EQ(Get("disk/file.txt"), "data");
}

// ---- Waits ----

// Signals that reach a child waiting in the layer, counted by its handler.
volatile sig_atomic_t SignalsSeen = 0;

void CountSignal(int) {
  SignalsSeen = SignalsSeen + 1;
}

// The interrupted-wait handler of the child: the second signal is a break and ends it with 42;
// the first is none, and the wait must go on.
void EndOnSecondSignal() {
  if (SignalsSeen >= 2) _exit(42);
}

struct WaitCase {
  const char* call;
  bool peerOpen;  // the test holds the FIFO open at both ends: a silent writer, an idle reader
  std::function<DosCode(const std::string& fifo)> wait;
};

// Each call waits for good in the child; the child exits with 42 only when its handler ended the
// wait, and with 1 when the call came back after all (a signal taken for the end, say).
TEST_F(DosFilesTest, WaitsGoOnAfterASignalAndEndOnABreak) {
  const WaitCase cases[] = {
      {"open of a FIFO without a writer", false,
       [](const std::string& fifo) {
         DosHandle handle = NoHandle;
         return DosOpen(fifo, handle);
       }},
      {"open of a FIFO destination without a reader", false,
       [](const std::string& fifo) {
         DosHandle handle = NoHandle;
         return DosOpenForAppend(fifo, handle);
       }},
      {"read of a FIFO whose writer is silent", true,
       [](const std::string& fifo) {
         DosHandle handle = NoHandle;
         if (DosOpen(fifo, handle) != NoError) return InvalidHandle;
         char byte = 0;
         std::size_t done = 0;
         return DosRead(handle, &byte, 1, done);
       }},
      {"write to a FIFO whose reader does not read", true,
       [](const std::string& fifo) {
         DosHandle handle = NoHandle;
         if (DosOpenForAppend(fifo, handle) != NoError) return InvalidHandle;
         std::string bytes(1 << 20, 'w');
         return DosWrite(handle, bytes.data(), bytes.size());
       }},
  };
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(c.call);
    std::string fifo = Path("fifo");
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    int peer = c.peerOpen ? open(fifo.c_str(), O_RDWR | O_CLOEXEC) : -1;
    pid_t pid = fork();
    if (pid == 0) {
      struct sigaction count = {};
      count.sa_handler = CountSignal;
      sigaction(SIGUSR1, &count, nullptr);
      RegisterRuntimeHooks({.interruptedWait = EndOnSecondSignal});
      alarm(10);
      c.wait(fifo);
      _exit(1);
    }
    int status = 0;
    for (int signal = 1; signal <= 2; ++signal) {
      usleep(100 * 1000);
      EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "ended before signal " << signal;
      kill(pid, SIGUSR1);
    }
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 42) << "status " << status;
    if (peer >= 0) close(peer);
  }
}

// At the end nothing waits: a reader that never reads gets what the pipe takes at once.
TEST_F(DosFilesTest, EndFlushWaitsForNoPipe) {
  std::string fifo = Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  int code = RunChild([&] {
               alarm(10);
               int idleReader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
               DosHandle handle = NoHandle;
               if (idleReader < 0 || DosOpenForAppend(fifo, handle) != NoError) return 1;
               std::string bytes(60000, 'p');
               for (int i = 0; i < 2; ++i)
                 if (DosWrite(handle, bytes.data(), bytes.size()) != NoError) return 2;
               DosFlushAllHandles();
               return 0;
             }).exitCode;
  EXPECT_EQ(code, 0);
}

// ---- Other users, links ----

// Another user's file that has write bits is opened for reading, and its writes fail with 5;
// writing opens fail at the open. Without write bits it is read-only, refused as for root.
TEST_F(DosFilesTest, AnotherUsersFileOpensForReadingOnly) {
  if (geteuid() != 0) GTEST_SKIP() << "making another user's file needs root";
  Put("theirs.txt", "picture");
  Put("locked.txt", "picture");
  chmod(Path("theirs.txt").c_str(), 0644);
  chmod(Path("locked.txt").c_str(), 0444);
  chmod(root_.c_str(), 0755);
  if (!UnprivilegedMayAccess(root_, X_OK))
    GTEST_SKIP() << "user " << UnprivilegedUser << " cannot reach " << root_;
  std::string theirs = Path("theirs.txt"), locked = Path("locked.txt");
  int step = RunChild([&] {
               if (!BecomeUnprivileged()) return 77;
               DosHandle handle = NoHandle;
               if (DosOpen(theirs, handle) != NoError) return 1;
               char bytes[16];
               std::size_t done = 0;
               if (DosRead(handle, bytes, sizeof bytes, done) != NoError || done != 7) return 2;
               if (DosWrite(handle, "x", 1) != AccessDenied) return 3;
               if (DosClose(handle) != NoError) return 4;
               if (DosOpenForAppend(theirs, handle) != AccessDenied || handle != NoHandle) return 5;
               if (DosCreate(theirs, handle) != AccessDenied) return 6;
               if (DosOpen(locked, handle) != AccessDenied || handle != NoHandle) return 7;
               return 0;
             }).exitCode;
  ASSERT_NE(step, 77) << "could not become an unprivileged user";
  EXPECT_EQ(step, 0);
  EXPECT_EQ(Get("theirs.txt"), "picture");
}

struct LinkCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> links;  // link name, its text
  std::string created;                                     // the file made; empty for none
  DosCode expected;
};

// The exclusive create goes through a dangling link to the file it names, and never opens a
// file that exists.
TEST_F(DosFilesTest, CreateNewThroughADanglingLinkMakesTheFileItNames) {
  std::filesystem::create_directory(Path("sub"));
  Put("exists.txt", "kept");
  const LinkCase cases[] = {
      {"relative", {{"out.txt", "target.txt"}}, "target.txt", NoError},
      {"relative to the link's directory", {{"sub/out.txt", "../near.txt"}}, "near.txt", NoError},
      {"absolute", {{"out.txt", Path("far.txt")}}, "far.txt", NoError},
      {"a chain", {{"out.txt", "sub/hop.txt"}, {"sub/hop.txt", "end.txt"}}, "sub/end.txt", NoError},
      {"into a missing directory", {{"out.txt", "nodir/x.txt"}}, "", PathNotFound},
      {"to an existing file", {{"out.txt", "exists.txt"}}, "", FileExists},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [link, text] : c.links) std::filesystem::create_symlink(text, Path(link));
    DosHandle handle = NoHandle;
    EXPECT_EQ(DosCreateNew(Path(c.links.front().first), handle), c.expected);
    if (handle != NoHandle) {
      EXPECT_EQ(DosWrite(handle, "new", 3), NoError);
      EXPECT_EQ(DosClose(handle), NoError);
    }
    if (!c.created.empty()) {
      EXPECT_EQ(Get(c.created), "new");
      std::filesystem::remove(Path(c.created));
    }
    for (const auto& [link, text] : c.links) std::filesystem::remove(Path(link));
  }
  EXPECT_EQ(Get("exists.txt"), "kept");
}

// ---- Names without regard to case ----

// What a call on a name finds among the directory's entries: the name as written when it exists
// so, else the one entry that equals it without regard to case (a-z only), else the name as
// written. Each case lays out its entries in a fresh directory "case", makes one call and writes
// "+" through the handle it gives; `after` is then every entry with its content.
struct CaseBlindCase {
  const char* what;
  std::vector<std::pair<std::string, std::string>> entries;  // name, content; "->x" a link to x
  Call call;
  std::string name;
  DosCode expected;
  std::vector<std::pair<std::string, std::string>> after;
};

TEST_F(DosFilesTest, NamesMatchTheOneEntryThatDiffersOnlyInCase) {
  const std::string e_acute = "\xC3\xA9", E_acute = "\xC3\x89";
  const CaseBlindCase cases[] = {
      {"exact match wins",
       {{"photo.txt", "a"}, {"PHOTO.TXT", "b"}},
       Call::Open,
       "photo.txt",
       NoError,
       {{"PHOTO.TXT", "b"}, {"photo.txt", "+"}}},
      {"one match is taken",
       {{"PHOTO.TXT", "b"}},
       Call::Open,
       "photo.txt",
       NoError,
       {{"PHOTO.TXT", "+"}}},
      {"mixed case both ways",
       {{"Photo.Txt", "b"}},
       Call::Open,
       "pHOTO.tXT",
       NoError,
       {{"Photo.Txt", "+"}}},
      {"several are not",
       {{"Photo.txt", "a"}, {"PHOTO.TXT", "b"}},
       Call::Open,
       "photo.txt",
       FileNotFound,
       {{"PHOTO.TXT", "b"}, {"Photo.txt", "a"}}},
      {"several: create makes the name as written",
       {{"Photo.txt", "a"}, {"PHOTO.TXT", "b"}},
       Call::Create,
       "photo.txt",
       NoError,
       {{"PHOTO.TXT", "b"}, {"Photo.txt", "a"}, {"photo.txt", "+"}}},
      {"only a-z fold",
       {{E_acute + ".TXT", "b"}},
       Call::Open,
       e_acute + ".txt",
       FileNotFound,
       {{E_acute + ".TXT", "b"}}},
      {"no entry: create makes the name as written",
       {{"other.txt", "o"}},
       Call::Create,
       "new.txt",
       NoError,
       {{"new.txt", "+"}, {"other.txt", "o"}}},
      {"in a directory on the way",
       {{"sub/PIC.TXT", "b"}},
       Call::Open,
       "sub/pic.txt",
       NoError,
       {{"sub/PIC.TXT", "+"}}},
      {"the directory part keeps its case",
       {{"SUB/pic.txt", "b"}},
       Call::Open,
       "sub/pic.txt",
       PathNotFound,
       {{"SUB/pic.txt", "b"}}},
      {"a destination appended to",
       {{"OUT.TXT", "old"}},
       Call::Append,
       "out.txt",
       NoError,
       {{"OUT.TXT", "old+"}}},
      {"create empties the match",
       {{"OUT.TXT", "old"}},
       Call::Create,
       "out.txt",
       NoError,
       {{"OUT.TXT", "+"}}},
      {"create new finds the match",
       {{"OUT.TXT", "old"}},
       Call::CreateNew,
       "out.txt",
       FileExists,
       {{"OUT.TXT", "old"}}},
      {"a link is the file it names",
       {{"real.txt", "r"}, {"PIC.TXT", "->real.txt"}},
       Call::Open,
       "pic.txt",
       NoError,
       {{"PIC.TXT", "->real.txt"}, {"real.txt", "+"}}},
      {"a dangling link's file is created",
       {{"OUT.TXT", "->made.txt"}},
       Call::CreateNew,
       "out.txt",
       NoError,
       {{"OUT.TXT", "->made.txt"}, {"made.txt", "+"}}},
      {"a matching directory is refused",
       {{"DIR/x", "x"}},
       Call::Append,
       "dir",
       AccessDenied,
       {{"DIR/x", "x"}}},
      {"attributes of the match",
       {{"PHOTO.TXT", "b"}},
       Call::Attributes,
       "photo.txt",
       NoError,
       {{"PHOTO.TXT", "b"}}},
  };
  for (const CaseBlindCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = Path("case");
    std::filesystem::remove_all(dir);
    std::filesystem::create_directory(dir);
    for (const auto& [name, content] : c.entries) {
      std::filesystem::path path = dir + "/" + name;
      std::filesystem::create_directories(path.parent_path());
      if (content.starts_with("->"))
        std::filesystem::create_symlink(content.substr(2), path);
      else
        std::ofstream(path, std::ios::binary) << content;
    }
    DosHandle handle = NoHandle;
    EXPECT_EQ(Perform(c.call, dir + "/" + c.name, handle), c.expected);
    if (handle != NoHandle) {
      EXPECT_EQ(DosWrite(handle, "+", 1), NoError);
      EXPECT_EQ(DosClose(handle), NoError);
    }
    std::vector<std::pair<std::string, std::string>> after;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
      std::string name = entry.path().lexically_relative(dir).string();
      if (entry.is_symlink())
        after.emplace_back(name, "->" + std::filesystem::read_symlink(entry.path()).string());
      else if (entry.is_regular_file())
        after.emplace_back(name, Get("case/" + name));
    }
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, c.after);
  }
}

// A read-only entry that matches without case is that file: refused with 5 for writing, never a
// new file beside it, for root too.
TEST_F(DosFilesTest, ReadOnlyMatchIsRefusedAndNothingIsMadeBesideIt) {
  Put("OUT.TXT", "kept");
  chmod(Path("OUT.TXT").c_str(), 0444);
  for (Call call : {Call::Open, Call::Append, Call::Create}) {
    DosHandle handle = NoHandle;
    EXPECT_EQ(Perform(call, Path("out.txt"), handle), AccessDenied);
    EXPECT_EQ(handle, NoHandle);
  }
  DosHandle handle = NoHandle;
  EXPECT_EQ(DosCreateNew(Path("out.txt"), handle), FileExists);
  std::uint16_t attributes = 0;
  EXPECT_EQ(DosGetAttributes(Path("out.txt"), attributes), NoError);
  EXPECT_EQ(attributes, ReadOnlyAttribute);
  EXPECT_EQ(Get("OUT.TXT"), "kept");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root_), {}), 1);
}

// ---- Memory ----

// Leaves the process no memory to allocate: the address space is capped a little above what is
// mapped now, and the heap is then taken to its last byte.
void ExhaustMemory() {
  std::size_t pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  rlim_t mapped = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
  struct rlimit limit = {mapped + (4u << 20), mapped + (4u << 20)};
  setrlimit(RLIMIT_AS, &limit);
  // Kept where the optimiser cannot drop the allocations as unused.
  static void* volatile taken = nullptr;
  for (std::size_t size = 1 << 20; size > 0; size /= 2) {
    do {
      taken = std::malloc(size);
    } while (taken != nullptr);
  }
}

// The layer's buffers are its own: a process without a byte of free memory still opens, reads
// and closes files, and a missing one is still "file not found".
TEST_F(DosFilesTest, OpensTakeNoMemory) {
  if (AddressSanitizer) GTEST_SKIP() << "address-space limits do not mix with AddressSanitizer";
  Put("pic.txt", "picture");
  std::string name = Path("pic.txt"), missing = Path("missing.txt");
  int step = RunChild([&] {
               ExhaustMemory();
               static void* volatile probe = std::malloc(1);
               if (probe != nullptr) return 77;
               DosHandle handle = NoHandle;
               if (DosOpen(name, handle) != NoError) return 1;
               char bytes[16];
               std::size_t done = 0;
               if (DosRead(handle, bytes, sizeof bytes, done) != NoError || done != 7) return 2;
               if (DosClose(handle) != NoError) return 3;
               if (DosOpen(missing, handle) != FileNotFound) return 4;
               return 0;
             }).exitCode;
  ASSERT_NE(step, 77) << "memory could not be exhausted";
  EXPECT_EQ(step, 0);
}

}  // namespace
