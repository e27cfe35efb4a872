#include "common/files.h"

#include <algorithm>

namespace runtime {

namespace {

using OpenCall = host::DosCode (*)(const std::string& name, host::DosHandle& handle);

void Fail(host::DosCode code) {
  if (code != host::NoError) PendingIoError = code;
}

// Hands the buffer's first `count` bytes to the layer: a commit where they lie when that is the
// lent room. Reserves the room for the next buffer too; none where the layer lends none.
host::DosCode HandOn(TextFile& file, std::size_t count) {
  // The room lies apart from Buffer only while the file is open.
  if (file.Room.at != file.Buffer) [[likely]] {
    host::CommitWriteRoom(file.Room, count);
    return host::ReserveWriteRoom(file.Handle, file.Room, sizeof file.Buffer);
  }
  if (!file.IsOpen) return host::InvalidHandle;
  host::DosCode code = host::DosWrite(file.Handle, file.Buffer, count);
  host::DosCode reserved = host::ReserveWriteRoom(file.Handle, file.Room, sizeof file.Buffer);
  return code != host::NoError ? code : reserved;
}

// Starts the next buffer with the `rest` bytes at `restAt`: in the room reserved, which has room
// for a whole buffer and a run behind it, or in Buffer when there is none. Right after a commit
// in the lent room the bytes are already there.
void StartNextBuffer(TextFile& file, const std::uint8_t* restAt, std::size_t rest) {
  if (file.Room.at == nullptr) file.Room = {file.Buffer, file.Buffer + sizeof file.Buffer};
  if (file.Room.at != restAt) std::memmove(file.Room.at, restAt, rest);
  file.Used = rest;
}

// Hands the buffered bytes to the file. The buffer is empty afterwards whatever happens, so
// that WriteCharToText never writes past it.
host::DosCode WriteOutBuffer(TextFile& file) {
  std::size_t used = file.Used;
  const std::uint8_t* restAt = file.Room.at + used;
  host::DosCode code = used == 0 && file.IsOpen
                           ? host::ReserveWriteRoom(file.Handle, file.Room, sizeof file.Buffer)
                           : HandOn(file, used);
  StartNextBuffer(file, restAt, 0);
  return code;
}

void MarkClosed(TextFile& file) {
  file.IsOpen = false;
  file.Handle = host::NoHandle;
  file.IsDevice = false;
  file.Used = 0;
  file.Room = {file.Buffer, file.Buffer + sizeof file.Buffer};
}

void MarkClosed(RecordFile& file) {
  file.IsOpen = false;
  file.Handle = host::NoHandle;
}

// Opens the text file by `open`; a failed open leaves it closed and named. A file that is still
// open is closed first.
void OpenText(TextFile& file, OpenCall open) {
  if (file.IsOpen) CloseTextFile(file);
  host::DosHandle handle = host::NoHandle;
  host::DosCode code = open(file.Name, handle);
  if (code != host::NoError) return Fail(code);
  file.Handle = handle;
  file.IsOpen = true;
  file.IsDevice = host::DosIsCharacterDevice(handle);
  Fail(host::ReserveWriteRoom(handle, file.Room, sizeof file.Buffer));
  StartNextBuffer(file, file.Buffer, 0);
}

// Whole records among `bytes`; a record size of 0 holds none.
std::uint64_t WholeRecords(std::uint64_t bytes, std::uint16_t recordSize) {
  return recordSize == 0 ? 0 : bytes / recordSize;
}

}  // namespace

void AssignTextFile(TextFile& file, const std::string& name) {
  file.Name = name;
}

void AssignRecordFile(RecordFile& file, const std::string& name) {
  file.Name = name;
}

void OpenTextForAppend(TextFile& file) {
  OpenText(file, host::DosOpenForAppend);
}

void CreateTextFile(TextFile& file) {
  OpenText(file, host::DosCreate);
}

void CreateNewTextFile(TextFile& file) {
  OpenText(file, host::DosCreateNew);
}

void FlushTextBuffer(TextFile& file) {
  Fail(WriteOutBuffer(file));
}

TextFile::~TextFile() {
  if (IsOpen) Fail(host::ReturnWriteRoom(Handle, Room));
}

bool HandOnAtRoomEnd(TextFile& file) {
  const std::uint8_t* restAt = file.Room.at + TextBufferSize;
  host::DosCode code = HandOn(file, TextBufferSize);
  Fail(code);
  bool handedOn = code == host::NoError;
  StartNextBuffer(file, restAt, handedOn ? file.Used - TextBufferSize : 0);
  return handedOn;
}

bool WriteLongRunToText(TextFile& file, const std::uint8_t* bytes, std::size_t count) {
  if (file.IsDevice) {
    // A device takes every byte at once, so the run goes to it whole.
    host::DosCode code =
        file.IsOpen ? host::DosWrite(file.Handle, bytes, count) : host::InvalidHandle;
    Fail(code);
    return code == host::NoError;
  }
  while (count > 0) {
    std::size_t take = std::min(count, TextBufferSize - file.Used);
    std::memcpy(file.Room.at + file.Used, bytes, take);
    file.Used += take;
    bytes += take;
    count -= take;
    if (file.Used == TextBufferSize && !HandOnTextBuffer(file)) return false;
  }
  return true;
}

void WriteLongLineToText(TextFile& file, const std::uint8_t* bytes, std::size_t count) {
  static constexpr std::uint8_t LineEnd[] = {'\r', '\n'};
  if (WriteLongRunToText(file, bytes, count)) WriteLongRunToText(file, LineEnd, sizeof LineEnd);
}

void CloseTextFile(TextFile& file) {
  if (!file.IsOpen) return Fail(host::InvalidHandle);
  host::DosCode code = WriteOutBuffer(file);
  host::DosCode closed = host::DosClose(file.Handle);
  MarkClosed(file);
  Fail(code != host::NoError ? code : closed);
}

void OpenRecordFile(RecordFile& file, std::uint16_t recordSize) {
  if (file.IsOpen) CloseRecordFile(file);
  file.RecordSize = recordSize;
  host::DosHandle handle = host::NoHandle;
  host::DosCode code = host::DosOpen(file.Name, handle);
  if (code != host::NoError) return Fail(code);
  file.Handle = handle;
  file.IsOpen = true;
}

void SeekRecord(RecordFile& file, std::int32_t n) {
  if (!file.IsOpen) return Fail(host::InvalidHandle);
  std::uint32_t position = static_cast<std::uint32_t>(n) * std::uint32_t{file.RecordSize};
  Fail(host::DosSeek(file.Handle, position));
}

std::uint16_t ReadRecords(RecordFile& file, void* buffer, std::uint16_t count) {
  if (!file.IsOpen) {
    Fail(host::InvalidHandle);
    return 0;
  }
  // The request is one DOS read, whose byte count is 16 bits wide.
  auto bytes = static_cast<std::uint16_t>(count * file.RecordSize);
  std::size_t done = 0;
  host::DosCode code = host::DosRead(file.Handle, buffer, bytes, done);
  if (code != host::NoError) {
    Fail(code);
    return 0;
  }
  return static_cast<std::uint16_t>(WholeRecords(done, file.RecordSize));
}

void ReadRecord(RecordFile& file, void* variable) {
  if (!file.IsOpen) return Fail(host::InvalidHandle);
  std::size_t done = 0;
  host::DosCode code = host::DosRead(file.Handle, variable, file.RecordSize, done);
  if (code != host::NoError) return Fail(code);
  if (done < file.RecordSize) Fail(host::ShortRead);
}

std::uint64_t GetRecordCount(RecordFile& file) {
  if (!file.IsOpen) {
    Fail(host::InvalidHandle);
    return 0;
  }
  std::uint64_t size = 0;
  host::DosCode code = host::DosFileSize(file.Handle, size);
  if (code != host::NoError) {
    Fail(code);
    return 0;
  }
  return WholeRecords(size, file.RecordSize);
}

std::size_t ReadRecordRun(RecordFile& file, std::uint8_t* buffer, std::size_t count) {
  if (!file.IsOpen) {
    Fail(host::InvalidHandle);
    return 0;
  }
  std::size_t done = 0;
  Fail(host::DosReadSome(file.Handle, buffer, count, done));
  return done;
}

bool IsAtEndOfFile(RecordFile& file) {
  if (!file.IsOpen) {
    Fail(host::InvalidHandle);
    return true;
  }
  bool atEnd = true;
  Fail(host::DosAtEnd(file.Handle, atEnd));
  return atEnd;
}

void CloseRecordFile(RecordFile& file) {
  if (!file.IsOpen) return Fail(host::InvalidHandle);
  host::DosCode code = host::DosClose(file.Handle);
  MarkClosed(file);
  Fail(code);
}

bool IsSameFile(const RecordFile& records, const TextFile& text) {
  return records.IsOpen && text.IsOpen && host::DosSameFile(records.Handle, text.Handle);
}

void FreezeRecordFileLength(RecordFile& file) {
  if (!file.IsOpen) return Fail(host::InvalidHandle);
  Fail(host::DosFreezeLength(file.Handle));
}

}  // namespace runtime
