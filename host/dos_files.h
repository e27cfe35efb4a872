#pragma once
// DOS file calls (create, open, close, read, write, seek, attributes, device information) over
// POSIX descriptors. Every call returns a DosCode: 0 for success, otherwise the DOS error number
// that the host failure maps to. A handle is a small number of the layer's own, an index into
// its table, whatever descriptor it holds. Each handle keeps a read-ahead and a write-behind
// buffer, set aside with the table, so one-byte reads and small writes cost no system call each
// and an open takes no memory.
//
// Names match as DOS matches them, without regard to case: a name whose last part does not
// exist as written is the one entry of its directory whose name equals it once a-z and A-Z are
// taken for one another, for every call that takes a name (opens, creates, attributes). With no
// such entry, or several, the name is as written, and only then does a create make a new file.
// A symbolic link is the file it names; a dangling one names a file that does not exist yet.
//
// A call that waits (a pipe or a terminal that has nothing to read, a full pipe, a FIFO whose
// other end is not open yet) ends at once on a break: the runtime's interrupted-wait hook
// (host/runtime_hooks.h) runs before every such wait and whenever a signal interrupts one, and
// the wait goes on when it returns.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pure/dos_codes.h"

namespace host {

using DosHandle = int;
inline constexpr DosHandle NoHandle = -1;
// The handles a program can have open at once: the converter needs two, the viewer one.
inline constexpr int MaxHandles = 8;

// Opens an existing file for reading and writing (function 3Dh, access code 2) at position 0.
// A file whose permission bits grant write to nobody is read-only: AccessDenied, for root too.
// A file that has write bits but that this user may not write (another user's) is opened for
// reading, and so is one on a file system mounted read-only; writes then fail with AccessDenied
// and 150. A FIFO is opened for reading only (the program is no writer of what it reads), and
// the open waits for a writer.
[[nodiscard]] DosCode DosOpen(const std::string& name, DosHandle& handle);

// Opens an existing file for writing (function 3Dh, access code 2), positioned so that what is
// written follows the text already in the file. A file this user may not write: AccessDenied.
// A FIFO is opened for writing only, and the open waits for a reader.
[[nodiscard]] DosCode DosOpenForAppend(const std::string& name, DosHandle& handle);

// Creates the file, or empties an existing one (function 3Ch), for reading and writing. A
// read-only existing file is left untouched: AccessDenied. It backs CreateTextFile.
[[nodiscard]] DosCode DosCreate(const std::string& name, DosHandle& handle);

// Creates the file only when no file of that name exists (function 5Bh): FileExists otherwise.
// A dangling symbolic link names a file that does not exist yet: the file it names is created.
[[nodiscard]] DosCode DosCreateNew(const std::string& name, DosHandle& handle);

// Writes out what the handle still holds and closes it (function 3Eh). The handle is released
// whatever the outcome.
[[nodiscard]] DosCode DosClose(DosHandle handle);

// One read request of up to `count` bytes at the position (function 3Fh). `done` is the number of
// bytes read; fewer than asked only at the end of the file.
[[nodiscard]] DosCode DosRead(DosHandle handle, void* buffer, std::size_t count, std::size_t& done);

// Reads up to `count` bytes at the position without waiting for more than one read brings:
// those the read-ahead buffer holds, or, when it holds none, those of one read of the file
// (which waits for bytes or the end as DosRead does). `done` is 0 only at the end of the file.
// Where the buffer is empty and `count` is at least its size the bytes go straight to `buffer`.
[[nodiscard]] DosCode DosReadSome(DosHandle handle, void* buffer, std::size_t count,
                                  std::size_t& done);

// Hands `count` bytes to the file at the position (function 40h). A failure of an earlier
// write-behind is reported here; DiskFull when the file system takes fewer bytes than given.
// On a character device the bytes are written at once.
[[nodiscard]] DosCode DosWrite(DosHandle handle, const void* buffer, std::size_t count);

// A writer's view of the write-behind room that a handle lends it: it stores bytes from `at`
// on, up to `end`, and commits them by moving `at` past them. What it has committed is the
// file's, as DosWrite of those bytes would make it, without a copy: the layer takes it in at
// every later call on the handle, the process's end included (DosFlushAllHandles). What lies at
// `at` and past it is not. The view must stay where it is while lent; a call that writes out
// the buffer leaves the room in place, and later commits are then copied behind what the
// buffer holds.
struct WriteRoom {
  std::uint8_t* at = nullptr;
  std::uint8_t* end = nullptr;
};
// Takes in what `room` has committed and lends it the room at the position anew: no room
// (nullptr, nullptr) where the handle writes at once or fewer than `least` bytes are left: a
// device, a handle that refuses writes or owes a failure, a nearly full buffer (a DosWrite then
// writes it out). The code is the take-in's, as DosWrite's would be.
[[nodiscard]] DosCode ReserveWriteRoom(DosHandle handle, WriteRoom& room, std::size_t least);
// Commits the `count` bytes stored at the lent room's `at`; no call into the layer.
inline void CommitWriteRoom(WriteRoom& room, std::size_t count) {
  room.at += count;
}
// Takes in what `room` has committed and ends its loan; nothing where the handle lends it none.
[[nodiscard]] DosCode ReturnWriteRoom(DosHandle handle, const WriteRoom& room);

// Sets the position, counted from the start (function 42h). A position past the end is no failure.
[[nodiscard]] DosCode DosSeek(DosHandle handle, std::uint64_t position);

// The file's size in bytes, as the file is now; the position does not change.
[[nodiscard]] DosCode DosFileSize(DosHandle handle, std::uint64_t& size);

// True when no byte can be read at the position, as the file is now (answered from the
// read-ahead buffer, refilled when empty).
[[nodiscard]] DosCode DosAtEnd(DosHandle handle, bool& atEnd);

// True when the handle is a character device (IOCTL function 4400h, bit 7).
bool DosIsCharacterDevice(DosHandle handle);

// True when both handles are open on the same file (device and inode).
bool DosSameFile(DosHandle a, DosHandle b);

// From now on reads of `handle` end at the size the file has now, whatever is written to it later.
[[nodiscard]] DosCode DosFreezeLength(DosHandle handle);

// Directory bit (10h) and volume-label bit (08h) of the file attributes (function 43h).
inline constexpr std::uint16_t DirectoryAttribute = 0x10;
inline constexpr std::uint16_t VolumeLabelAttribute = 0x08;
inline constexpr std::uint16_t ReadOnlyAttribute = 0x01;
// The attributes of the named file or directory (function 43h, subfunction 0).
[[nodiscard]] DosCode DosGetAttributes(const std::string& name, std::uint16_t& attributes);

// Writes out every handle's write-behind buffer, with what its lent room has committed; the
// process end calls it, as the system would when it closes the handles. Nothing waits: what a
// pipe or a device does not take at once is dropped, so that a break ends the program however
// stalled the other end.
void DosFlushAllHandles();

}  // namespace host
