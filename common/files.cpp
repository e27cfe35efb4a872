#include "common/files.h"

#include <algorithm>

namespace runtime {

namespace {

using OpenCall = host::DosCode (*)(const std::string& name, host::DosHandle& handle);

void Fail(host::DosCode code) {
  if (code != host::NoError) PendingIoError = code;
}

// The open text files that keep full buffers in a room of the layer, by handle: the layer takes
// what they keep before it writes out its handles at the process's end.
TextFile* RoomHolders[host::MaxHandles] = {};

bool HasHolderSlot(const TextFile& file) {
  return file.Handle >= 0 && file.Handle < host::MaxHandles;
}

// The file keeps nothing in a room any more.
void LetGoOfRoom(const TextFile& file) {
  if (HasHolderSlot(file) && RoomHolders[file.Handle] == &file) RoomHolders[file.Handle] = nullptr;
}

// Hands the kept full buffers to the layer, where they lie; the buffer being filled stays.
host::DosCode HandOnKept(TextFile& file) {
  if (file.Kept == file.Room) return host::NoError;
  host::RoomHandOn handOn = host::DosWriteFromRoom(
      file.Handle, file.Kept, static_cast<std::size_t>(file.Room - file.Kept), 0);
  file.Kept = file.Room;
  return handOn.code;
}

// Where the next buffer may start in the layer's write-behind room, and how far that room goes;
// none for a closed file.
host::WriteRoom RoomAfter(const TextFile& file) {
  return file.IsOpen ? host::DosWriteRoom(file.Handle, sizeof file.Buffer) : host::WriteRoom{};
}

// Hands the kept full buffers and the buffer's first `count` bytes to the layer: where they lie
// when that is its room. Gives the room for the next buffer too (RoomAfter).
host::RoomHandOn HandOn(TextFile& file, std::size_t count) {
  // The room lies apart from Buffer only while the file is open.
  if (file.Room != file.Buffer) [[likely]] {
    const std::uint8_t* from = file.Kept;
    file.Kept = file.Room;
    return host::DosWriteFromRoom(
        file.Handle, from, static_cast<std::size_t>(file.Room + count - from), sizeof file.Buffer);
  }
  if (!file.IsOpen) return {host::InvalidHandle, {}};
  host::DosCode code = host::DosWrite(file.Handle, file.Buffer, count);
  return {code, RoomAfter(file)};
}

// Starts the next buffer with the `rest` bytes that lie `from` bytes into the current one: in
// the layer's room `next`, which has room for a whole buffer and a run behind it, or in Buffer
// when there is none. Right after a hand-on of its room the bytes are already there.
void StartNextBuffer(TextFile& file, host::WriteRoom next, std::size_t from, std::size_t rest) {
  std::uint8_t* at = next.at != nullptr ? next.at : file.Buffer;
  std::uint8_t* end = next.at != nullptr ? next.at + next.size : file.Buffer + sizeof file.Buffer;
  if (at != file.Room + from) std::memmove(at, file.Room + from, rest);
  file.Room = at;
  file.RoomEnd = end;
  file.Kept = at;
  file.Used = rest;
  if (!HasHolderSlot(file)) return;
  RoomHolders[file.Handle] = next.at != nullptr ? &file : nullptr;
}

// Hands the buffered bytes to the file. The buffer is empty afterwards whatever happens, so
// that WriteCharToText never writes past it.
host::DosCode WriteOutBuffer(TextFile& file) {
  std::size_t used = file.Used;
  if (used == 0 && file.IsOpen) {
    host::DosCode code = HandOnKept(file);
    StartNextBuffer(file, RoomAfter(file), 0, 0);
    return code;
  }
  host::RoomHandOn handOn = HandOn(file, used);
  StartNextBuffer(file, handOn.next, used, 0);
  return handOn.code;
}

void MarkClosed(TextFile& file) {
  LetGoOfRoom(file);
  file.IsOpen = false;
  file.Handle = host::NoHandle;
  file.IsDevice = false;
  file.Used = 0;
  file.Room = file.Buffer;
  file.RoomEnd = file.Buffer + sizeof file.Buffer;
  file.Kept = file.Buffer;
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
  StartNextBuffer(file, RoomAfter(file), 0, 0);
}

// Whole records among `bytes`; a record size of 0 holds none.
std::uint64_t WholeRecords(std::uint64_t bytes, std::uint16_t recordSize) {
  return recordSize == 0 ? 0 : bytes / recordSize;
}

}  // namespace

void HandOnAllKeptText() {
  for (TextFile* file : RoomHolders)
    if (file != nullptr) Fail(HandOnKept(*file));
}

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
  if (!IsOpen) return;
  Fail(HandOnKept(*this));
  LetGoOfRoom(*this);
}

bool HandOnAtRoomEnd(TextFile& file) {
  host::RoomHandOn handOn = HandOn(file, TextBufferSize);
  Fail(handOn.code);
  bool handedOn = handOn.code == host::NoError;
  StartNextBuffer(file, handOn.next, TextBufferSize, handedOn ? file.Used - TextBufferSize : 0);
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
    std::memcpy(file.Room + file.Used, bytes, take);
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
