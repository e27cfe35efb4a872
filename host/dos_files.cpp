#include "host/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "host/runtime_hooks.h"
#include "host/signal_table.h"

namespace host {
namespace {

// The read-ahead window of each handle: bytes [next, end) are the next bytes of the file.
struct ReadWindow {
  const std::uint8_t* next = nullptr;
  const std::uint8_t* end = nullptr;
};

// One buffer per handle serves as the read-ahead window or the write-behind buffer, never both
// at once: a write empties the window first, a read writes out the pending bytes first. The
// buffers are the layer's own memory, not the program's: an open never asks for memory.
constexpr std::size_t BufferSize = 64 * 1024;
struct HandleState {
  bool open = false;
  int fd = -1;
  bool device = false;  // a character device: no write-behind, no read beyond one read
  bool waits = false;   // not a regular file: non-blocking, its waits are the layer's own
  DosCode writeRefused = NoError;  // why a handle opened for reading only refuses writes
  bool frozen = false;
  std::uint8_t* buffer = nullptr;
  std::uint64_t bufferStart = 0;  // file offset of buffer[0]; the kernel offset when empty
  std::size_t pending = 0;        // write-behind bytes in buffer[0, pending)
  std::uint64_t frozenEnd = 0;
  DosCode deferred = NoError;  // a write-behind failure that no call has reported yet
  // The writer's view of the room lent to it, and where the bytes it has committed since the
  // last take-in begin; none while no room is lent.
  WriteRoom* lent = nullptr;
  const std::uint8_t* lentFrom = nullptr;
};

// Everything the layer holds, for all handles: its one owner is `Files`.
struct FileLayerState {
  ReadWindow ReadWindows[MaxHandles];
  alignas(64) std::uint8_t Buffers[MaxHandles][BufferSize];
  HandleState Handles[MaxHandles];
  // The entries of a directory, read a batch at a time into the layer's own memory: a lookup
  // asks for none.
  alignas(8) std::uint8_t DirectoryBatch[16 * 1024];
};

FileLayerState Files;

// True when the read-ahead buffer holds a byte, so the position is not at the end.
bool HasBufferedByte(DosHandle handle) {
  const ReadWindow& window = Files.ReadWindows[handle];
  return window.next != window.end;
}

// Lets a break that a signal has brought end the program; returns when none is pending.
void NoticeBreaks() {
  void (*interruptedWait)() = RegisteredRuntimeHooks().interruptedWait;
  if (interruptedWait != nullptr) interruptedWait();
}

// Which kind of call met an errno: EIO and the space errors read differently for each.
enum class Access { Open, Read, Write };

DosCode CodeForStorageErrno(int error, Access access) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return DiskFull;
    case EROFS:
      return CriticalWriteProtected;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return CriticalDriveNotReady;
    case EIO:
      return access == Access::Write ? CriticalWriteFault : CriticalReadFault;
    default:
      return CriticalGeneralFailure;
  }
}

DosCode CodeForErrno(int error, Access access) {
  switch (error) {
    case ENOENT:
      return FileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return PathNotFound;
    case EMFILE:
    case ENFILE:
      return TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
      return AccessDenied;
    case EBADF:
      return InvalidHandle;
    case ENOMEM:
      return SystemOutOfMemory;
    case ESPIPE:
      return SeekError;
    case EEXIST:
      return FileExists;
    default:
      return CodeForStorageErrno(error, access);
  }
}

// A path in the layer's own memory: names are worked on without asking for memory.
struct PathText {
  char text[PATH_MAX];
};

// The directory that would hold `name`: the path before its last component. False when it does
// not fit a path.
bool ParentOf(std::string_view name, PathText& parent) {
  std::string_view directory = ".";
  std::size_t last = name.find_last_not_of('/');
  if (last == std::string_view::npos) {
    directory = "/";
  } else if (std::size_t slash = name.rfind('/', last); slash != std::string_view::npos) {
    std::size_t parentEnd = name.find_last_not_of('/', slash);
    directory = parentEnd == std::string_view::npos ? "/" : name.substr(0, parentEnd + 1);
  }
  if (directory.size() >= sizeof parent.text) return false;
  std::memcpy(parent.text, directory.data(), directory.size());
  parent.text[directory.size()] = '\0';
  return true;
}

// The code for a failed open or attribute query of `name`. DOS tells a missing file (2) from a
// missing directory on the way to it (3).
DosCode CodeForNameErrno(const char* name, int error) {
  if (error != ENOENT) return CodeForErrno(error, Access::Open);
  PathText parentName;
  struct stat parent;
  if (!ParentOf(name, parentName) || stat(parentName.text, &parent) != 0 ||
      !S_ISDIR(parent.st_mode))
    return PathNotFound;
  return FileNotFound;
}

// An open that a signal interrupts lets a break end the program, then tries again: the open of
// a FIFO waits for the other end.
int OpenDescriptor(const char* name, int flags) {
  for (;;) {
    int fd = open(name, flags | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0 || errno != EINTR) return fd;
    NoticeBreaks();
  }
}

// What the name is now, following symbolic links; false when it cannot be told.
bool StatusOfName(const char* name, struct stat& status) {
  for (;;) {
    if (stat(name, &status) == 0) return true;
    if (errno != EINTR) return false;
    NoticeBreaks();
  }
}

// True when the name is a FIFO now: its open takes one end only and waits for the other.
bool IsFifo(const char* name, struct stat& status) {
  return StatusOfName(name, status) && S_ISFIFO(status.st_mode);
}

// Opens one end of the FIFO `name` (O_RDONLY or O_WRONLY); the open waits for a process at the
// other end, as a shell's redirection does. A FIFO without write bits is read-only and is
// refused before any wait.
int OpenFifo(const char* name, const struct stat& status, int end) {
  if ((status.st_mode & 0222) == 0) {
    errno = EACCES;
    return -1;
  }
  NoticeBreaks();
  return OpenDescriptor(name, end);
}

// Waits until the descriptor is ready for `events`. The signals are held from before the check
// for a break until the wait itself lets them in, so that no signal can arrive unnoticed
// between the two: each either comes before the check or interrupts the wait.
DosCode AwaitReady(int fd, short events, Access access) {
  static const sigset_t held = SignalsHeldOutsideWaits();
  for (;;) {
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &held, &previous);
    NoticeBreaks();
    struct pollfd wait = {fd, events, 0};
    int ready = ppoll(&wait, 1, nullptr, &previous);
    int error = errno;
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (ready > 0) return NoError;
    if (ready < 0 && error != EINTR) return CodeForErrno(error, access);
  }
}

// True when the call should be made again: a signal interrupted it (a break pending ends the
// program here), or a non-blocking descriptor is ready now after a wait.
bool RetryAfter(int fd, short events, Access access, DosCode& code) {
  code = NoError;
  if (errno == EINTR) {
    NoticeBreaks();
    return true;
  }
  if (errno != EAGAIN && errno != EWOULDBLOCK) {
    code = CodeForErrno(errno, access);
    return false;
  }
  code = AwaitReady(fd, events, access);
  return code == NoError;
}

// Closes a descriptor the layer will not keep; its own outcome no longer matters.
DosCode Discard(int fd, DosCode code) {
  close(fd);
  return code;
}

// Refuses what DOS would not open for writing: a directory, or a file whose permission bits
// grant write to nobody (the read-only attribute binds root too).
DosCode RefusedForWriting(const struct stat& status, bool refuseReadOnly) {
  if (S_ISDIR(status.st_mode)) return AccessDenied;
  if (refuseReadOnly && (status.st_mode & 0222) == 0) return AccessDenied;
  return NoError;
}

// Clears what the handle held and leaves its window empty.
void Release(DosHandle handle) {
  Files.Handles[handle] = HandleState{};
  Files.ReadWindows[handle] = {};
}

// The first handle that is not open; NoHandle when all are.
DosHandle FreeHandle() {
  for (DosHandle handle = 0; handle < MaxHandles; ++handle)
    if (!Files.Handles[handle].open) return handle;
  return NoHandle;
}

// A descriptor that may wait (pipe, FIFO, device) becomes non-blocking: its waits are made by
// the layer, where a break can end them.
bool MakeNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Takes an opened descriptor into the handle table; `writeRefused` is the code of every write
// when the descriptor was opened for reading only.
DosCode Adopt(int fd, bool refuseReadOnly, DosCode writeRefused, DosHandle& handle) {
  struct stat status;
  if (fstat(fd, &status) != 0) return Discard(fd, CodeForErrno(errno, Access::Open));
  if (DosCode code = RefusedForWriting(status, refuseReadOnly)) return Discard(fd, code);
  DosHandle free = FreeHandle();
  if (free == NoHandle) return Discard(fd, TooManyOpenFiles);
  bool waits = !S_ISREG(status.st_mode);
  if (waits && !MakeNonBlocking(fd)) return Discard(fd, CodeForErrno(errno, Access::Open));
  HandleState& state = Files.Handles[free];
  state.open = true;
  state.fd = fd;
  state.device = S_ISCHR(status.st_mode);
  state.waits = waits;
  state.writeRefused = writeRefused;
  state.buffer = Files.Buffers[free];
  Files.ReadWindows[free] = {state.buffer, state.buffer};
  handle = free;
  return NoError;
}

HandleState* Find(DosHandle handle) {
  if (handle < 0 || handle >= MaxHandles || !Files.Handles[handle].open) return nullptr;
  return &Files.Handles[handle];
}

// The logical position: where the next read or write of the program takes place.
std::uint64_t PositionOf(DosHandle handle) {
  const HandleState& state = Files.Handles[handle];
  return state.bufferStart +
         static_cast<std::size_t>(Files.ReadWindows[handle].next - state.buffer) + state.pending;
}

// Whether a write may wait for a pipe or a device to take its bytes; at the end nothing waits.
enum class Waiting { Allowed, Never };

// Writes `count` bytes at the kernel offset; `written` tells how many the file took.
DosCode WriteAll(int fd, const std::uint8_t* bytes, std::size_t count, std::size_t& written,
                 Waiting waiting) {
  written = 0;
  while (written < count) {
    ssize_t result = write(fd, bytes + written, count - written);
    if (result == 0) return DiskFull;
    if (result > 0) {
      written += static_cast<std::size_t>(result);
      continue;
    }
    if (waiting == Waiting::Never && errno != EINTR) return CodeForErrno(errno, Access::Write);
    DosCode code = NoError;
    if (!RetryAfter(fd, POLLOUT, Access::Write, code)) return code;
  }
  return NoError;
}

// Writes bytes straight to the file at the position, past the write-behind buffer.
DosCode WriteThrough(DosHandle handle, const std::uint8_t* bytes, std::size_t count,
                     Waiting waiting = Waiting::Allowed) {
  std::size_t written = 0;
  DosCode code = WriteAll(Files.Handles[handle].fd, bytes, count, written, waiting);
  Files.Handles[handle].bufferStart += written;
  return code;
}

// Hands the write-behind bytes to the file. Bytes the file refused are dropped: the position
// stays where the file's bytes end.
DosCode WriteBehind(DosHandle handle, Waiting waiting = Waiting::Allowed) {
  HandleState& state = Files.Handles[handle];
  if (state.pending == 0) return NoError;
  std::size_t count = state.pending;
  state.pending = 0;
  return WriteThrough(handle, state.buffer, count, waiting);
}

// Puts the kernel offset back at the logical position and empties the read window. Without a
// window the buffer may hold write-behind bytes, which stay.
DosCode DropReadWindow(DosHandle handle) {
  HandleState& state = Files.Handles[handle];
  ReadWindow& window = Files.ReadWindows[handle];
  if (window.end == state.buffer) return NoError;
  bool unread = window.next != window.end;
  state.bufferStart = PositionOf(handle);
  window = {state.buffer, state.buffer};
  if (!unread) return NoError;
  // A device or pipe has no position to go back to (ESPIPE): what it gave is simply gone.
  if (lseek(state.fd, static_cast<off_t>(state.bufferStart), SEEK_SET) < 0 && errno != ESPIPE)
    return CodeForErrno(errno, Access::Read);
  return NoError;
}

// DosWrite's work on a handle that takes writes: the bytes go behind what the buffer holds, or
// straight to the file.
DosCode Append(DosHandle handle, const std::uint8_t* bytes, std::size_t count,
               Waiting waiting = Waiting::Allowed) {
  HandleState& state = Files.Handles[handle];
  if (count == 0) return NoError;
  if (DosCode code = DropReadWindow(handle)) return code;
  if (state.device) return WriteThrough(handle, bytes, count, waiting);
  if (state.pending + count > BufferSize) {
    if (DosCode code = WriteBehind(handle, waiting)) return code;
    if (count >= BufferSize) return WriteThrough(handle, bytes, count, waiting);
  }
  // A move: the bytes may be a lent room of this buffer that a write behind has left behind.
  std::memmove(state.buffer + state.pending, bytes, count);
  state.pending += count;
  return NoError;
}

// Takes in what the writer of the lent room has committed since the last take-in: where it lies
// while it follows the pending bytes, else (the buffer was written out meanwhile) as DosWrite of
// it would.
[[gnu::always_inline]] inline DosCode TakeInLent(DosHandle handle,
                                                 Waiting waiting = Waiting::Allowed) {
  HandleState& state = Files.Handles[handle];
  if (state.lent == nullptr) return NoError;
  const std::uint8_t* from = state.lentFrom;
  state.lentFrom = state.lent->at;
  auto count = static_cast<std::size_t>(state.lentFrom - from);
  if (from != state.buffer + state.pending || Files.ReadWindows[handle].end != state.buffer)
      [[unlikely]]
    return Append(handle, from, count, waiting);
  state.pending += count;
  return NoError;
}

// Reports what is owed before any other work on the handle: an earlier write-behind failure,
// then the outcome of taking in what the lent room has committed and writing out the pending
// bytes.
DosCode Settle(DosHandle handle) {
  HandleState& state = Files.Handles[handle];
  DosCode code = TakeInLent(handle);
  if (DosCode written = WriteBehind(handle); code == NoError) code = written;
  if (state.deferred != NoError) {
    code = state.deferred;
    state.deferred = NoError;
  }
  return code;
}

// How many bytes a refill at `start` may take: the frozen length stops reads.
std::size_t RefillLimit(const HandleState& state, std::uint64_t start) {
  if (!state.frozen) return BufferSize;
  if (start >= state.frozenEnd) return 0;
  return static_cast<std::size_t>(std::min<std::uint64_t>(BufferSize, state.frozenEnd - start));
}

// One read of up to `count` bytes at the position, into `out`, with the read window emptied
// first; `done` 0 is the end of the file. A read that has to wait waits for bytes or the end,
// never less: a wait that a signal breaks is not the end.
DosCode ReadOnce(DosHandle handle, std::uint8_t* out, std::size_t count, std::size_t& done) {
  HandleState& state = Files.Handles[handle];
  state.bufferStart = PositionOf(handle);
  Files.ReadWindows[handle] = {state.buffer, state.buffer};
  done = 0;
  std::size_t limit = std::min(count, RefillLimit(state, state.bufferStart));
  if (limit == 0) return NoError;
  for (;;) {
    ssize_t result = read(state.fd, out, limit);
    if (result >= 0) {
      done = static_cast<std::size_t>(result);
      return NoError;
    }
    DosCode code = NoError;
    if (!RetryAfter(state.fd, POLLIN, Access::Read, code)) return code;
  }
}

// Fills the empty read window with one read at the position; an empty window after it is the
// end of the file.
DosCode Refill(DosHandle handle) {
  HandleState& state = Files.Handles[handle];
  std::size_t done = 0;
  DosCode code = ReadOnce(handle, state.buffer, BufferSize, done);
  Files.ReadWindows[handle].end = state.buffer + done;
  return code;
}

// Bytes read past the window, straight into the caller's buffer: the position moves on.
DosCode ReadPastWindow(DosHandle handle, std::uint8_t* out, std::size_t count, std::size_t& done) {
  DosCode code = ReadOnce(handle, out, count, done);
  Files.Handles[handle].bufferStart += done;
  return code;
}

// Takes up to `count` bytes from the read window.
std::size_t TakeFromWindow(DosHandle handle, std::uint8_t* out, std::size_t count) {
  ReadWindow& window = Files.ReadWindows[handle];
  std::size_t taken = std::min(count, static_cast<std::size_t>(window.end - window.next));
  std::memcpy(out, window.next, taken);
  window.next += taken;
  return taken;
}

// Positions a newly opened handle at the end of its file. A device has no end: it stays at 0.
DosCode PositionAtEnd(DosHandle handle) {
  off_t end = lseek(Files.Handles[handle].fd, 0, SEEK_END);
  if (end < 0 && errno != ESPIPE) return CodeForErrno(errno, Access::Read);
  Files.Handles[handle].bufferStart = end < 0 ? 0 : static_cast<std::uint64_t>(end);
  return NoError;
}

// DosCreate's open: creates the file when it does not exist; true in `created` when it was
// made just now.
int CreateOrOpen(const char* name, bool& created) {
  int fd = OpenDescriptor(name, O_RDWR | O_CREAT | O_EXCL);
  created = fd >= 0;
  if (fd >= 0 || errno != EEXIST) return fd;
  struct stat status;
  if (IsFifo(name, status)) return OpenFifo(name, status, O_WRONLY);
  fd = OpenDescriptor(name, O_RDWR);
  if (fd >= 0 || errno != ENOENT) return fd;
  // A dangling symbolic link, or a file removed between the two opens: create through the name.
  fd = OpenDescriptor(name, O_RDWR | O_CREAT);
  created = fd >= 0;
  return fd;
}

// DosCreate's emptying of a regular file; a device or pipe has nothing to empty.
DosCode Truncate(int fd) {
  struct stat status;
  if (fstat(fd, &status) != 0) return CodeForErrno(errno, Access::Write);
  if (!S_ISREG(status.st_mode) || status.st_size == 0) return NoError;
  for (;;) {
    if (ftruncate(fd, 0) == 0) return NoError;
    if (errno != EINTR) return CodeForErrno(errno, Access::Write);
    NoticeBreaks();
  }
}

}  // namespace

namespace {

// The longest chain of symbolic links followed, as the kernel's own limit.
constexpr int MaxLinkHops = 40;

// `link`, the text of a symbolic link at `path`, taken as a path: relative to the link's own
// directory unless absolute. False when it does not fit a path.
bool FollowLink(PathText& path, const PathText& link) {
  if (link.text[0] == '/') {
    path = link;
    return true;
  }
  PathText directory;
  if (!ParentOf(path.text, directory)) return false;
  int length = std::snprintf(path.text, sizeof path.text, "%s/%s", directory.text, link.text);
  return length >= 0 && static_cast<std::size_t>(length) < sizeof path.text;
}

// The file that `name` names when it is a dangling symbolic link (through a chain of links),
// in `target`; false when it is none, or its target does not fit a path.
bool DanglingLinkTarget(const char* name, PathText& target) {
  struct stat status;
  if (lstat(name, &status) != 0 || !S_ISLNK(status.st_mode)) return false;
  if (stat(name, &status) == 0 || errno != ENOENT) return false;
  std::size_t nameLength = std::strlen(name);
  if (nameLength >= sizeof target.text) return false;
  std::memcpy(target.text, name, nameLength + 1);
  for (int hop = 0; hop < MaxLinkHops; ++hop) {
    PathText link;
    ssize_t length = readlink(target.text, link.text, sizeof link.text);
    // What is no link is the file to create; its own open tells what else stands in the way.
    if (length < 0) return hop > 0;
    if (static_cast<std::size_t>(length) == sizeof link.text) return false;
    link.text[length] = '\0';
    if (!FollowLink(target, link)) return false;
  }
  return false;
}

// ---- Names without regard to case ----

// True when the two names are the same once a-z and A-Z are taken for one another; every other
// byte must be the same.
bool SameWithoutCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// Puts the name of the one entry of the directory `fd` that equals `last` without regard to case
// at `to`; false when no entry does, or more than one, or the directory cannot be read.
bool TakeOnlyEntryLike(int fd, std::string_view last, char* to) {
  int matches = 0;
  for (;;) {
    ssize_t got = getdents64(fd, Files.DirectoryBatch, sizeof Files.DirectoryBatch);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got == 0 && matches == 1;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(Files.DirectoryBatch + at);
      at += entry->d_reclen;
      if (!SameWithoutCase(entry->d_name, last)) continue;
      if (++matches > 1) return false;
      std::memcpy(to, entry->d_name, last.size() + 1);
    }
  }
}

// The name that a call on `written` works on, as DOS matches names. A name whose last part does
// not exist as written (not even as a dangling link) is the one entry of its directory that
// equals it without regard to case, built in `matched`; with none, or several, or where the
// directory cannot be read, it is the name as written.
const char* MatchedName(const std::string& written, PathText& matched) {
  struct stat status;
  if (lstat(written.c_str(), &status) == 0 || errno != ENOENT) return written.c_str();
  std::size_t slash = written.rfind('/');
  std::size_t lastStart = slash == std::string::npos ? 0 : slash + 1;
  std::string_view last = std::string_view(written).substr(lastStart);
  if (last.empty() || written.size() >= sizeof matched.text) return written.c_str();
  std::memcpy(matched.text, written.data(), lastStart);
  matched.text[lastStart] = '\0';
  int directory =
      open(lastStart == 0 ? "." : matched.text, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
  if (directory < 0) return written.c_str();
  bool found = TakeOnlyEntryLike(directory, last, matched.text + lastStart);
  close(directory);
  return found ? matched.text : written.c_str();
}

// Closes a handle that an open could not finish setting up, and passes its failure on.
DosCode Abandon(DosHandle& handle, DosCode code) {
  (void)DosClose(handle);  // the open's failure is the one to report
  handle = NoHandle;
  return code;
}

}  // namespace

DosCode DosOpen(const std::string& written, DosHandle& handle) {
  handle = NoHandle;
  PathText matched;
  const char* name = MatchedName(written, matched);
  struct stat status;
  if (IsFifo(name, status)) {
    int fd = OpenFifo(name, status, O_RDONLY);
    if (fd < 0) return CodeForNameErrno(name, errno);
    return Adopt(fd, true, AccessDenied, handle);
  }
  DosCode writeRefused = NoError;
  int fd = OpenDescriptor(name, O_RDWR);
  if (fd < 0 && (errno == EROFS || errno == EACCES)) {
    // A write-protected disk, or a file that only others may write: DOS lets the open succeed
    // and fails the writes. A file that nobody may write stays refused, below.
    writeRefused = errno == EROFS ? CriticalWriteProtected : AccessDenied;
    fd = OpenDescriptor(name, O_RDONLY);
  }
  if (fd < 0) return CodeForNameErrno(name, errno);
  return Adopt(fd, true, writeRefused, handle);
}

DosCode DosOpenForAppend(const std::string& written, DosHandle& handle) {
  handle = NoHandle;
  PathText matched;
  const char* name = MatchedName(written, matched);
  struct stat status;
  bool fifo = IsFifo(name, status);
  DosCode writeRefused = NoError;
  int fd = fifo ? OpenFifo(name, status, O_WRONLY) : OpenDescriptor(name, O_RDWR);
  if (fd < 0 && errno == EROFS) {
    writeRefused = CriticalWriteProtected;
    fd = OpenDescriptor(name, O_RDONLY);
  }
  if (fd < 0) return CodeForNameErrno(name, errno);
  if (DosCode code = Adopt(fd, true, writeRefused, handle)) return code;
  if (DosCode code = PositionAtEnd(handle)) return Abandon(handle, code);
  return NoError;
}

DosCode DosCreate(const std::string& written, DosHandle& handle) {
  handle = NoHandle;
  PathText matched;
  const char* name = MatchedName(written, matched);
  bool created = false;
  int fd = CreateOrOpen(name, created);
  if (fd < 0) return CodeForNameErrno(name, errno);
  // A file made just now may lack write bits through the umask; it is still ours to write.
  if (DosCode code = Adopt(fd, !created, NoError, handle)) return code;
  if (DosCode code = Truncate(Files.Handles[handle].fd)) return Abandon(handle, code);
  return NoError;
}

DosCode DosCreateNew(const std::string& written, DosHandle& handle) {
  handle = NoHandle;
  PathText matched;
  const char* name = MatchedName(written, matched);
  int fd = OpenDescriptor(name, O_RDWR | O_CREAT | O_EXCL);
  if (fd < 0 && errno == EEXIST) {
    // The exclusive create does not follow a link: the file a dangling link names is made here.
    PathText target;
    if (!DanglingLinkTarget(name, target)) return FileExists;
    fd = OpenDescriptor(target.text, O_RDWR | O_CREAT | O_EXCL);
    if (fd < 0) return CodeForNameErrno(target.text, errno);
  }
  if (fd < 0) return CodeForNameErrno(name, errno);
  return Adopt(fd, false, NoError, handle);
}

DosCode DosClose(DosHandle handle) {
  if (Find(handle) == nullptr) return InvalidHandle;
  DosCode code = Settle(handle);
  // Linux releases the descriptor even when close reports EINTR, so it is never retried.
  if (close(Files.Handles[handle].fd) != 0 && errno != EINTR && code == NoError)
    code = CodeForErrno(errno, Access::Write);
  Release(handle);
  return code;
}

DosCode DosRead(DosHandle handle, void* buffer, std::size_t count, std::size_t& done) {
  done = 0;
  HandleState* state = Find(handle);
  if (state == nullptr) return InvalidHandle;
  if (DosCode code = Settle(handle)) return code;
  auto* out = static_cast<std::uint8_t*>(buffer);
  while (done < count) {
    if (!HasBufferedByte(handle)) {
      // A device gives one request what one read returns.
      if (done > 0 && state->device) break;
      if (DosCode code = Refill(handle)) return code;
      if (!HasBufferedByte(handle)) break;
    }
    done += TakeFromWindow(handle, out + done, count - done);
  }
  return NoError;
}

DosCode DosReadSome(DosHandle handle, void* buffer, std::size_t count, std::size_t& done) {
  done = 0;
  if (Find(handle) == nullptr) return InvalidHandle;
  if (DosCode code = Settle(handle)) return code;
  auto* out = static_cast<std::uint8_t*>(buffer);
  if (!HasBufferedByte(handle)) {
    if (count >= BufferSize) return ReadPastWindow(handle, out, count, done);
    if (DosCode code = Refill(handle)) return code;
  }
  done = TakeFromWindow(handle, out, count);
  return NoError;
}

DosCode DosWrite(DosHandle handle, const void* buffer, std::size_t count) {
  HandleState* state = Find(handle);
  if (state == nullptr) return InvalidHandle;
  if (state->writeRefused != NoError) return state->writeRefused;
  if (state->deferred != NoError) return Settle(handle);
  if (DosCode code = TakeInLent(handle)) return code;
  return Append(handle, static_cast<const std::uint8_t*>(buffer), count);
}

DosCode ReserveWriteRoom(DosHandle handle, WriteRoom& room, std::size_t least) {
  HandleState* state = Find(handle);
  if (state == nullptr) {
    room = {};
    return InvalidHandle;
  }
  DosCode code = TakeInLent(handle);
  state->lent = nullptr;
  room = {};
  if (state->device || state->writeRefused != NoError || state->deferred != NoError ||
      Files.ReadWindows[handle].end != state->buffer || least > BufferSize - state->pending)
    return code;
  room = {state->buffer + state->pending, state->buffer + BufferSize};
  state->lent = &room;
  state->lentFrom = room.at;
  return code;
}

DosCode ReturnWriteRoom(DosHandle handle, const WriteRoom& room) {
  HandleState* state = Find(handle);
  if (state == nullptr || state->lent != &room) return NoError;
  DosCode code = TakeInLent(handle);
  state->lent = nullptr;
  return code;
}

DosCode DosSeek(DosHandle handle, std::uint64_t position) {
  HandleState* state = Find(handle);
  if (state == nullptr) return InvalidHandle;
  if (DosCode code = Settle(handle)) return code;
  Files.ReadWindows[handle] = {state->buffer, state->buffer};
  state->bufferStart = position;
  if (lseek(state->fd, static_cast<off_t>(position), SEEK_SET) < 0)
    return CodeForErrno(errno, Access::Read);
  return NoError;
}

DosCode DosFileSize(DosHandle handle, std::uint64_t& size) {
  size = 0;
  HandleState* state = Find(handle);
  if (state == nullptr) return InvalidHandle;
  if (DosCode code = Settle(handle)) return code;
  struct stat status;
  if (fstat(state->fd, &status) != 0) return CodeForErrno(errno, Access::Read);
  size = static_cast<std::uint64_t>(status.st_size);
  return NoError;
}

DosCode DosAtEnd(DosHandle handle, bool& atEnd) {
  atEnd = true;
  if (Find(handle) == nullptr) return InvalidHandle;
  if (DosCode code = Settle(handle)) return code;
  if (!HasBufferedByte(handle)) {
    if (DosCode code = Refill(handle)) return code;
  }
  atEnd = !HasBufferedByte(handle);
  return NoError;
}

bool DosIsCharacterDevice(DosHandle handle) {
  const HandleState* state = Find(handle);
  return state != nullptr && state->device;
}

bool DosSameFile(DosHandle a, DosHandle b) {
  const HandleState* one = Find(a);
  const HandleState* other = Find(b);
  struct stat first, second;
  if (one == nullptr || other == nullptr) return false;
  if (fstat(one->fd, &first) != 0 || fstat(other->fd, &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

DosCode DosFreezeLength(DosHandle handle) {
  std::uint64_t size = 0;
  if (DosCode code = DosFileSize(handle, size)) return code;
  Files.Handles[handle].frozen = true;
  Files.Handles[handle].frozenEnd = size;
  return NoError;
}

DosCode DosGetAttributes(const std::string& written, std::uint16_t& attributes) {
  attributes = 0;
  PathText matched;
  const char* name = MatchedName(written, matched);
  struct stat status;
  if (!StatusOfName(name, status)) return CodeForNameErrno(name, errno);
  if (S_ISDIR(status.st_mode)) attributes |= DirectoryAttribute;
  if ((status.st_mode & 0222) == 0) attributes |= ReadOnlyAttribute;
  return NoError;
}

void DosFlushAllHandles() {
  for (DosHandle handle = 0; handle < MaxHandles; ++handle) {
    if (!Files.Handles[handle].open) continue;
    DosCode code = TakeInLent(handle, Waiting::Never);
    if (DosCode written = WriteBehind(handle, Waiting::Never); code == NoError) code = written;
    if (code != NoError && Files.Handles[handle].deferred == NoError)
      Files.Handles[handle].deferred = code;
  }
}

}  // namespace host
