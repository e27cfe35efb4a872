#pragma once
// Named files: a buffered output TextFile and a RecordFile of fixed-size records. Every
// operation leaves a failure code in PendingIoError and returns normally.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/runtime.h"
#include "host/dos_files.h"

namespace runtime {

inline constexpr std::size_t TextBufferSize = 128;

struct TextFile {
  TextFile() = default;
  TextFile(const TextFile&) = delete;  // the layer holds on to Room; Room may point into Buffer
  TextFile& operator=(const TextFile&) = delete;
  // An open file gives back the room the layer lends it, whose full buffers the layer then
  // takes, as a close would first; its handle stays open.
  ~TextFile();

  std::string Name;
  bool IsOpen = false;
  host::DosHandle Handle = host::NoHandle;
  bool IsDevice = false;  // a character device gets every write at once
  std::size_t Used = 0;   // bytes in the buffer: below TextBufferSize between two writes
  // Where the buffer lies: from Room.at on, in the write-behind room the layer lends while it
  // has room there, else in Buffer. Either way it has as much room again behind it: a run of up
  // to 128 bytes is copied in whole, and what passes the 128th byte is the start of the next
  // buffer. In the lent room a full buffer is handed on by a commit where it lies, the next one
  // starting behind it, with no call of the layer while the next buffer fits before Room.end.
  host::WriteRoom Room = {Buffer, Buffer + sizeof Buffer};
  std::uint8_t Buffer[2 * TextBufferSize] = {};
};

struct RecordFile {
  std::string Name;
  bool IsOpen = false;
  host::DosHandle Handle = host::NoHandle;
  std::uint16_t RecordSize = 1;
};

// Gives the file a name; the file must be closed.
void AssignTextFile(TextFile& file, const std::string& name);
void AssignRecordFile(RecordFile& file, const std::string& name);

// Opens the existing file for reading and writing; writes follow the text already in it.
void OpenTextForAppend(TextFile& file);
// Creates the file, or empties an existing one, for writing: the runtime's create service. The
// converter does not empty a destination: it creates only a missing one (CreateNewTextFile), so
// that a file of that name made meanwhile is appended to.
void CreateTextFile(TextFile& file);
// Creates the file only when no file of that name exists (code 80 otherwise).
void CreateNewTextFile(TextFile& file);
// Hands the buffered bytes to the layer (a short write on a disk file sets 101).
void FlushTextBuffer(TextFile& file);
// Adds the byte unchanged.
inline void WriteCharToText(TextFile& file, std::uint8_t byte) {
  file.Room.at[file.Used++] = byte;
  if (file.Used == TextBufferSize || file.IsDevice) FlushTextBuffer(file);
}
// HandOnTextBuffer where the room has no place for the next buffer: the layer takes this one,
// and the room for the next is reserved anew.
bool HandOnAtRoomEnd(TextFile& file);
// Hands the buffer's first 128 bytes to the layer, which keeps them behind (no system call on a
// disk file); the bytes past them start the next buffer. False, with the code left and the
// buffer empty, on a failure.
inline bool HandOnTextBuffer(TextFile& file) {
  if (file.Room.end - file.Room.at < static_cast<std::ptrdiff_t>(3 * TextBufferSize)) [[unlikely]]
    return HandOnAtRoomEnd(file);
  // The full buffer is committed where it lies; the bytes past it are the next one's already.
  host::CommitWriteRoom(file.Room, TextBufferSize);
  file.Used -= TextBufferSize;
  return true;
}
// Ends a write that leaves `used` bytes in the buffer: a full buffer is handed on.
inline void EndTextWrite(TextFile& file, std::size_t used) {
  file.Used = used;
  if (used >= TextBufferSize) HandOnTextBuffer(file);
}
// Adds `count` bytes unchanged, with the same result as WriteCharToText byte by byte: each time
// the buffer is full its 128 bytes are handed on; a device gets the bytes at once. A failure
// stops the run and leaves its code: false then.
bool WriteLongRunToText(TextFile& file, const std::uint8_t* bytes, std::size_t count);
inline void WriteBytesToText(TextFile& file, const std::uint8_t* bytes, std::size_t count) {
  if (count > TextBufferSize || file.IsDevice) {
    WriteLongRunToText(file, bytes, count);
    return;
  }
  // The run fits behind the bytes there (fewer than 128), so it is copied in whole; where the
  // buffer is a row's fixed length, the copies are of a fixed length too.
  std::size_t used = file.Used;  // kept: the copy's stores could be to the file itself
  std::memcpy(file.Room.at + used, bytes, count);
  EndTextWrite(file, used + count);
}
// Adds `count` bytes and the line end, CR LF: the same as WriteBytesToText of the bytes and then
// of the line end, in one call. A failure stops the run and leaves its code.
void WriteLongLineToText(TextFile& file, const std::uint8_t* bytes, std::size_t count);
inline void WriteLineToText(TextFile& file, const std::uint8_t* bytes, std::size_t count) {
  if (count > TextBufferSize - 2 || file.IsDevice) return WriteLongLineToText(file, bytes, count);
  // The bytes and the line end fit behind the bytes there, as one run of up to 128 would.
  std::size_t used = file.Used;
  std::uint8_t* at = file.Room.at + used;
  std::memcpy(at, bytes, count);
  at[count] = '\r';
  at[count + 1] = '\n';
  EndTextWrite(file, used + count + 2);
}
// Writes out the buffer and closes the handle; the file is closed also when a step fails.
void CloseTextFile(TextFile& file);

// Opens the existing file for reading and writing at position 0.
void OpenRecordFile(RecordFile& file, std::uint16_t recordSize);
// Position = n times the record size, modulo 2^32.
void SeekRecord(RecordFile& file, std::int32_t n);
// One read of count records; returns the whole records read (0 after a failure).
std::uint16_t ReadRecords(RecordFile& file, void* buffer, std::uint16_t count);
// Reads one record into `variable` (RecordSize bytes); fewer bytes set 100.
void ReadRecord(RecordFile& file, void* variable);
// A file of one-byte records: reads up to `count` of them into `buffer`, with the same result
// as the end test and ReadRecord record by record up to the end or the first wait: those the
// layer holds read ahead, or, when it holds none, those that one read of the file brings (a
// wait for more is one for the next record). Returns the records read: 0 only at the end of
// the file, or after a failure, whose code it leaves.
std::size_t ReadRecordRun(RecordFile& file, std::uint8_t* buffer, std::size_t count);
// The number of whole records in the file; the position does not change.
std::uint64_t GetRecordCount(RecordFile& file);
// True when no byte can be read at the position, as the file is now.
bool IsAtEndOfFile(RecordFile& file);
void CloseRecordFile(RecordFile& file);

// True when both are open on one and the same file, whatever the names.
bool IsSameFile(const RecordFile& records, const TextFile& text);
// From now on the file's end is where it is now, whatever is written to it later.
void FreezeRecordFileLength(RecordFile& file);

}  // namespace runtime
