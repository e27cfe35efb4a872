#pragma once
// Named files: a buffered output TextFile and a RecordFile of fixed-size records. Every
// operation leaves a failure code in PendingIoError and returns normally.
#include <cstddef>
#include <cstdint>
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

// The converter's speed helpers: its copy loop takes a run of bytes through these two without a
// call of the layer for each, and gets the same result as ReadRecord and WriteCharToText byte by
// byte. Nothing else uses them.

// The one-byte records that the read-ahead buffer holds, taken one by one without a call of the
// layer: while a byte is there the end test is false, and a read of one record takes it.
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
  bool AtEnd() const { return next_ == end_; }
  std::uint8_t Read() { return *next_++; }

 private:
  RecordFile& file_;
  const std::uint8_t* next_ = nullptr;
  const std::uint8_t* end_ = nullptr;
};

// The room left in a text file's buffer, filled one byte at a time without a call of the layer:
// one byte short of full, since the write that fills the buffer hands it on.
class TextBufferRoom {
 public:
  explicit TextBufferRoom(TextFile& file)
      : file_(file), used_(file.Used), limit_(file.IsDevice ? file.Used : TextBufferSize - 1) {}
  ~TextBufferRoom() { file_.Used = used_; }
  std::size_t Room() const { return limit_ - used_; }
  void Write(std::uint8_t byte) { file_.Buffer[used_++] = byte; }

 private:
  TextFile& file_;
  std::size_t used_;
  std::size_t limit_;
};
