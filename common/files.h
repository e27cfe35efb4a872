#pragma once
// Named files: a buffered output TextFile and a RecordFile of fixed-size records. Every
// operation leaves a failure code in PendingIoError and returns normally.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/runtime.h"
#include "platform/dos_files.h"

// The failure codes that PendingIoError holds: the layer's one list.
using host::DosCode;

inline constexpr std::size_t TextBufferSize = 128;

struct TextFile {
  std::string Name;
  bool IsOpen = false;
  host::DosHandle Handle = host::NoHandle;
  bool IsDevice = false;  // a character device gets every write at once
  std::size_t Used = 0;
  std::uint8_t Buffer[TextBufferSize] = {};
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
// Creates the file, or empties an existing one, for writing.
void CreateTextFile(TextFile& file);
// Creates the file only when no file of that name exists (code 80 otherwise).
void CreateNewTextFile(TextFile& file);
// Writes out the 128-byte buffer (a short write on a disk file sets 101).
void FlushTextBuffer(TextFile& file);
// Adds the byte unchanged.
inline void WriteCharToText(TextFile& file, std::uint8_t byte) {
  file.Buffer[file.Used++] = byte;
  if (file.Used == TextBufferSize || file.IsDevice) FlushTextBuffer(file);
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
void ReadRecordSlow(RecordFile& file, void* variable);
inline void ReadRecord(RecordFile& file, std::uint8_t& variable) {
  if (file.IsOpen && file.RecordSize == 1 && host::DosTakeBufferedByte(file.Handle, variable))
    return;
  ReadRecordSlow(file, &variable);
}
// The number of whole records in the file; the position does not change.
std::uint64_t GetRecordCount(RecordFile& file);
// True when no byte can be read at the position, as the file is now.
bool IsAtEndOfFileSlow(RecordFile& file);
inline bool IsAtEndOfFile(RecordFile& file) {
  if (file.IsOpen && host::DosHasBufferedByte(file.Handle)) return false;
  return IsAtEndOfFileSlow(file);
}
void CloseRecordFile(RecordFile& file);

// True when both are open on one and the same file, whatever the names.
bool IsSameFile(const RecordFile& records, const TextFile& text);
// From now on the file's end is where it is now, whatever is written to it later.
void FreezeRecordFileLength(RecordFile& file);

// The converter's speed helpers: its copy loop takes runs of bytes through these two without a
// call of the layer for each byte, and gets the same result as ReadRecord and WriteCharToText
// byte by byte. Nothing else uses them.

// The one-byte records that the read-ahead buffer holds, taken without a call of the layer:
// while a byte is there the end test is false, and a read of one record takes it.
class BufferedRecords {
 public:
  explicit BufferedRecords(RecordFile& file) : file_(file) {
    if (file.IsOpen && file.RecordSize == 1) {
      host::BufferedBytes bytes = host::DosPeekBufferedBytes(file.Handle);
      next_ = bytes.next;
      end_ = bytes.end;
    }
  }
  ~BufferedRecords() {
    if (next_ != nullptr) host::DosTakeBufferedBytes(file_.Handle, next_);
  }
  std::size_t Available() const { return static_cast<std::size_t>(end_ - next_); }
  // Takes the next `count` records (at most Available()) and returns where they start.
  const std::uint8_t* Take(std::size_t count) {
    const std::uint8_t* taken = next_;
    next_ += count;
    return taken;
  }

 private:
  RecordFile& file_;
  const std::uint8_t* next_ = nullptr;
  const std::uint8_t* end_ = nullptr;
};

// A text file's buffer kept in the layer's write-behind room for a run of writes: the bytes go
// straight behind those already handed to the layer, and each time the buffer would be full its
// 128 bytes are handed on where they lie, as WriteCharToText's write of the filling byte does.
// The buffer's bytes move into the room at the first write, and those not handed on go back at
// the end of the run. Room() is 0 where the layer has no room for the buffer: a device, a
// handle that refuses writes or owes a failure. The bytes in the room that are not handed on
// are lost at an end of the program, as the buffer's are; those handed on reach the file.
class TextBufferInRoom {
 public:
  explicit TextBufferInRoom(TextFile& file) : file_(file) {
    if (!file.IsOpen) return;
    host::WriteRoom room = host::DosPeekWriteRoom(file.Handle);
    if (static_cast<std::size_t>(room.end - room.next) <= file.Used) return;
    start_ = room.next;
    next_ = room.next + file.Used;
    end_ = room.end;
  }
  ~TextBufferInRoom() {
    if (!moved_) return;
    file_.Used = static_cast<std::size_t>(next_ - start_);
    std::memcpy(file_.Buffer, start_, file_.Used);
  }
  // How many bytes can still be written.
  std::size_t Room() const { return static_cast<std::size_t>(end_ - next_); }
  // Adds `count` bytes (at most Room()).
  void Write(const std::uint8_t* bytes, std::size_t count) {
    MoveBufferIn();
    std::memcpy(next_, bytes, count);
    next_ += count;
    HandOnFullBuffers();
  }
  void Write(std::uint8_t byte) {
    MoveBufferIn();
    *next_++ = byte;
    HandOnFullBuffers();
  }

 private:
  void MoveBufferIn() {
    if (moved_) return;
    std::memcpy(start_, file_.Buffer, file_.Used);
    moved_ = true;
  }
  void HandOnFullBuffers() {
    while (static_cast<std::size_t>(next_ - start_) >= TextBufferSize) {
      host::DosCommitWriteRoom(file_.Handle, TextBufferSize);
      start_ += TextBufferSize;
    }
  }

  TextFile& file_;
  bool moved_ = false;
  std::uint8_t* start_ = nullptr;  // the buffer's first byte, the first not handed on
  std::uint8_t* next_ = nullptr;
  std::uint8_t* end_ = nullptr;
};
