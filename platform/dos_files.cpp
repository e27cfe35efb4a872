#include "platform/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace host {
namespace detail {
ReadWindow ReadWindows[MaxHandles];
}  // namespace detail

namespace {

using detail::MaxHandles;
using detail::ReadWindow;
using detail::ReadWindows;

// One buffer per handle serves as the read-ahead window or the write-behind buffer, never both
// at once: a write empties the window first, a read writes out the pending bytes first.
constexpr std::size_t BufferSize = 64 * 1024;

struct HandleState {
  bool open = false;
  bool device = false;          // a character device: no write-behind, no read beyond one read
  bool writeProtected = false;  // opened for reading only because the file system is read-only
  bool frozen = false;
  std::uint8_t* buffer = nullptr;
  std::uint64_t bufferStart = 0;  // file offset of buffer[0]; the kernel offset when empty
  std::size_t pending = 0;        // write-behind bytes in buffer[0, pending)
  std::uint64_t frozenEnd = 0;
  DosCode deferred = NoError;  // a write-behind failure that no call has reported yet
};

HandleState Handles[MaxHandles];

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
      return InsufficientMemory;
    case ESPIPE:
      return SeekError;
    case EEXIST:
      return FileExists;
    default:
      return CodeForStorageErrno(error, access);
  }
}

// The directory that would hold `name`: the path before its last component.
std::string ParentOf(const std::string& name) {
  std::size_t last = name.find_last_not_of('/');
  if (last == std::string::npos) return "/";
  std::size_t slash = name.rfind('/', last);
  if (slash == std::string::npos) return ".";
  std::size_t parentEnd = name.find_last_not_of('/', slash);
  if (parentEnd == std::string::npos) return "/";
  return name.substr(0, parentEnd + 1);
}

// The code for a failed open or attribute query of `name`. DOS tells a missing file (2) from a
// missing directory on the way to it (3).
DosCode CodeForNameErrno(const std::string& name, int error) {
  if (error != ENOENT) return CodeForErrno(error, Access::Open);
  struct stat parent;
  if (stat(ParentOf(name).c_str(), &parent) != 0 || !S_ISDIR(parent.st_mode)) return PathNotFound;
  return FileNotFound;
}

int OpenDescriptor(const std::string& name, int flags) {
  int fd;
  do {
    fd = open(name.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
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

// Frees what the handle held and leaves its window empty for the inline fast paths.
void Release(DosHandle handle) {
  std::free(Handles[handle].buffer);
  Handles[handle] = HandleState{};
  ReadWindows[handle] = {};
}

// Takes an opened descriptor into the handle table.
DosCode Adopt(int fd, bool refuseReadOnly, bool writeProtected, DosHandle& handle) {
  if (fd >= MaxHandles) return Discard(fd, TooManyOpenFiles);
  struct stat status;
  if (fstat(fd, &status) != 0) return Discard(fd, CodeForErrno(errno, Access::Open));
  if (DosCode code = RefusedForWriting(status, refuseReadOnly)) return Discard(fd, code);
  auto* buffer = static_cast<std::uint8_t*>(std::malloc(BufferSize));
  if (buffer == nullptr) return Discard(fd, InsufficientMemory);
  // A descriptor closed behind the layer's back leaves its old state to clear.
  Release(fd);
  HandleState& state = Handles[fd];
  state.open = true;
  state.device = S_ISCHR(status.st_mode);
  state.writeProtected = writeProtected;
  state.buffer = buffer;
  ReadWindows[fd] = {buffer, buffer};
  handle = fd;
  return NoError;
}

HandleState* Find(DosHandle handle) {
  if (handle < 0 || handle >= MaxHandles || !Handles[handle].open) return nullptr;
  return &Handles[handle];
}

// The logical position: where the next read or write of the program takes place.
std::uint64_t PositionOf(DosHandle handle) {
  const HandleState& state = Handles[handle];
  return state.bufferStart + static_cast<std::size_t>(ReadWindows[handle].next - state.buffer) +
         state.pending;
}

// Writes `count` bytes at the kernel offset; `written` tells how many the file took.
DosCode WriteAll(int fd, const std::uint8_t* bytes, std::size_t count, std::size_t& written) {
  written = 0;
  while (written < count) {
    ssize_t result = write(fd, bytes + written, count - written);
    if (result < 0 && errno == EINTR) continue;
    if (result < 0) return CodeForErrno(errno, Access::Write);
    if (result == 0) return DiskFull;
    written += static_cast<std::size_t>(result);
  }
  return NoError;
}

// Writes bytes straight to the file at the position, past the write-behind buffer.
DosCode WriteThrough(DosHandle handle, const std::uint8_t* bytes, std::size_t count) {
  std::size_t written = 0;
  DosCode code = WriteAll(handle, bytes, count, written);
  Handles[handle].bufferStart += written;
  return code;
}

// Hands the write-behind bytes to the file. Bytes the file refused are dropped: the position
// stays where the file's bytes end.
DosCode WriteBehind(DosHandle handle) {
  HandleState& state = Handles[handle];
  if (state.pending == 0) return NoError;
  std::size_t count = state.pending;
  state.pending = 0;
  return WriteThrough(handle, state.buffer, count);
}

// Puts the kernel offset back at the logical position and empties the read window. Without a
// window the buffer may hold write-behind bytes, which stay.
DosCode DropReadWindow(DosHandle handle) {
  HandleState& state = Handles[handle];
  ReadWindow& window = ReadWindows[handle];
  if (window.end == state.buffer) return NoError;
  bool unread = window.next != window.end;
  state.bufferStart = PositionOf(handle);
  window = {state.buffer, state.buffer};
  if (!unread) return NoError;
  // A device or pipe has no position to go back to (ESPIPE): what it gave is simply gone.
  if (lseek(handle, static_cast<off_t>(state.bufferStart), SEEK_SET) < 0 && errno != ESPIPE)
    return CodeForErrno(errno, Access::Read);
  return NoError;
}

// Reports what is owed before any other work on the handle: an earlier write-behind failure,
// then the outcome of writing out the pending bytes.
DosCode Settle(DosHandle handle) {
  HandleState& state = Handles[handle];
  DosCode code = WriteBehind(handle);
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

// Fills the empty read window with one read at the position; an empty window after it is the
// end of the file.
DosCode Refill(DosHandle handle) {
  HandleState& state = Handles[handle];
  ReadWindow& window = ReadWindows[handle];
  state.bufferStart = PositionOf(handle);
  window = {state.buffer, state.buffer};
  std::size_t limit = RefillLimit(state, state.bufferStart);
  if (limit == 0) return NoError;
  ssize_t result;
  do {
    result = read(handle, state.buffer, limit);
  } while (result < 0 && errno == EINTR);
  if (result < 0) return CodeForErrno(errno, Access::Read);
  window.end = state.buffer + result;
  return NoError;
}

// Takes up to `count` bytes from the read window.
std::size_t TakeFromWindow(DosHandle handle, std::uint8_t* out, std::size_t count) {
  ReadWindow& window = ReadWindows[handle];
  std::size_t taken = std::min(count, static_cast<std::size_t>(window.end - window.next));
  std::memcpy(out, window.next, taken);
  window.next += taken;
  return taken;
}

// Positions a newly opened handle at the end of its file. A device has no end: it stays at 0.
DosCode PositionAtEnd(DosHandle handle) {
  off_t end = lseek(handle, 0, SEEK_END);
  if (end < 0 && errno != ESPIPE) return CodeForErrno(errno, Access::Read);
  Handles[handle].bufferStart = end < 0 ? 0 : static_cast<std::uint64_t>(end);
  return NoError;
}

// Creates the file when it does not exist; true in `created` when it was made just now.
int CreateOrOpen(const std::string& name, bool& created) {
  int fd = OpenDescriptor(name, O_RDWR | O_CREAT | O_EXCL);
  created = fd >= 0;
  if (fd >= 0 || errno != EEXIST) return fd;
  fd = OpenDescriptor(name, O_RDWR);
  if (fd >= 0 || errno != ENOENT) return fd;
  // A dangling symbolic link, or a file removed between the two opens: create through the name.
  fd = OpenDescriptor(name, O_RDWR | O_CREAT);
  created = fd >= 0;
  return fd;
}

// Empties a regular file; a device or pipe has nothing to empty.
DosCode Truncate(int fd) {
  struct stat status;
  if (fstat(fd, &status) != 0) return CodeForErrno(errno, Access::Write);
  if (!S_ISREG(status.st_mode) || status.st_size == 0) return NoError;
  int result;
  do {
    result = ftruncate(fd, 0);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? NoError : CodeForErrno(errno, Access::Write);
}

}  // namespace

namespace {

// Closes a handle that an open could not finish setting up, and passes its failure on.
DosCode Abandon(DosHandle& handle, DosCode code) {
  (void)DosClose(handle);  // the open's failure is the one to report
  handle = NoHandle;
  return code;
}

}  // namespace

DosCode DosOpen(const std::string& name, DosHandle& handle) {
  handle = NoHandle;
  bool writeProtected = false;
  int fd = OpenDescriptor(name, O_RDWR);
  if (fd < 0 && errno == EROFS) {
    // A write-protected disk: DOS lets the open succeed and fails the writes.
    fd = OpenDescriptor(name, O_RDONLY);
    writeProtected = true;
  }
  if (fd < 0) return CodeForNameErrno(name, errno);
  return Adopt(fd, true, writeProtected, handle);
}

DosCode DosOpenForAppend(const std::string& name, DosHandle& handle) {
  if (DosCode code = DosOpen(name, handle)) return code;
  if (DosCode code = PositionAtEnd(handle)) return Abandon(handle, code);
  return NoError;
}

DosCode DosCreate(const std::string& name, DosHandle& handle) {
  handle = NoHandle;
  bool created = false;
  int fd = CreateOrOpen(name, created);
  if (fd < 0) return CodeForNameErrno(name, errno);
  // A file made just now may lack write bits through the umask; it is still ours to write.
  if (DosCode code = Adopt(fd, !created, false, handle)) return code;
  if (DosCode code = Truncate(handle)) return Abandon(handle, code);
  return NoError;
}

DosCode DosCreateNew(const std::string& name, DosHandle& handle) {
  handle = NoHandle;
  int fd = OpenDescriptor(name, O_RDWR | O_CREAT | O_EXCL);
  if (fd < 0) return CodeForNameErrno(name, errno);
  return Adopt(fd, false, false, handle);
}

DosCode DosClose(DosHandle handle) {
  if (Find(handle) == nullptr) return InvalidHandle;
  DosCode code = Settle(handle);
  // Linux releases the descriptor even when close reports EINTR, so it is never retried.
  if (close(handle) != 0 && errno != EINTR && code == NoError)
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
    if (!DosHasBufferedByte(handle)) {
      // A device gives one request what one read returns.
      if (done > 0 && state->device) break;
      if (DosCode code = Refill(handle)) return code;
      if (!DosHasBufferedByte(handle)) break;
    }
    done += TakeFromWindow(handle, out + done, count - done);
  }
  return NoError;
}

DosCode DosWrite(DosHandle handle, const void* buffer, std::size_t count) {
  HandleState* state = Find(handle);
  if (state == nullptr) return InvalidHandle;
  if (state->writeProtected) return CriticalWriteProtected;
  if (state->deferred != NoError) return Settle(handle);
  if (count == 0) return NoError;
  if (DosCode code = DropReadWindow(handle)) return code;
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  if (state->device) return WriteThrough(handle, bytes, count);
  if (state->pending + count > BufferSize) {
    if (DosCode code = WriteBehind(handle)) return code;
    if (count >= BufferSize) return WriteThrough(handle, bytes, count);
  }
  std::memcpy(state->buffer + state->pending, bytes, count);
  state->pending += count;
  return NoError;
}

DosCode DosSeek(DosHandle handle, std::uint64_t position) {
  HandleState* state = Find(handle);
  if (state == nullptr) return InvalidHandle;
  if (DosCode code = Settle(handle)) return code;
  ReadWindows[handle] = {state->buffer, state->buffer};
  state->bufferStart = position;
  if (lseek(handle, static_cast<off_t>(position), SEEK_SET) < 0)
    return CodeForErrno(errno, Access::Read);
  return NoError;
}

DosCode DosFileSize(DosHandle handle, std::uint64_t& size) {
  size = 0;
  if (Find(handle) == nullptr) return InvalidHandle;
  if (DosCode code = Settle(handle)) return code;
  struct stat status;
  if (fstat(handle, &status) != 0) return CodeForErrno(errno, Access::Read);
  size = static_cast<std::uint64_t>(status.st_size);
  return NoError;
}

DosCode DosAtEnd(DosHandle handle, bool& atEnd) {
  atEnd = true;
  if (Find(handle) == nullptr) return InvalidHandle;
  if (DosCode code = Settle(handle)) return code;
  if (!DosHasBufferedByte(handle)) {
    if (DosCode code = Refill(handle)) return code;
  }
  atEnd = !DosHasBufferedByte(handle);
  return NoError;
}

bool DosIsCharacterDevice(DosHandle handle) {
  struct stat status;
  return fstat(handle, &status) == 0 && S_ISCHR(status.st_mode);
}

bool DosSameFile(DosHandle a, DosHandle b) {
  struct stat first, second;
  if (fstat(a, &first) != 0 || fstat(b, &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

DosCode DosFreezeLength(DosHandle handle) {
  std::uint64_t size = 0;
  if (DosCode code = DosFileSize(handle, size)) return code;
  Handles[handle].frozen = true;
  Handles[handle].frozenEnd = size;
  return NoError;
}

DosCode DosGetAttributes(const std::string& name, std::uint16_t& attributes) {
  attributes = 0;
  struct stat status;
  int result;
  do {
    result = stat(name.c_str(), &status);
  } while (result != 0 && errno == EINTR);
  if (result != 0) return CodeForNameErrno(name, errno);
  if (S_ISDIR(status.st_mode)) attributes |= DirectoryAttribute;
  if ((status.st_mode & 0222) == 0) attributes |= ReadOnlyAttribute;
  return NoError;
}

void DosFlushAllHandles() {
  for (DosHandle handle = 0; handle < MaxHandles; ++handle) {
    if (!Handles[handle].open) continue;
    DosCode code = WriteBehind(handle);
    if (code != NoError && Handles[handle].deferred == NoError) Handles[handle].deferred = code;
  }
}

}  // namespace host
