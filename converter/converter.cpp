#include "converter/converter.h"

#include <algorithm>

#include "common/arguments.h"
#include "common/console.h"
#include "common/messages.h"
#include "common/runtime.h"

TextFile Destination;
RecordFile Source;
std::uint8_t Column = 0;
std::uint64_t SourceSize = 0;
std::uint64_t BytesDone = 0;

namespace {

constexpr std::uint8_t CarriageReturn = 13;
constexpr std::uint8_t LineFeed = 10;

// Hands a failure code taken in non-fatal mode back to the fatal check: with a code other than
// 0 it ends the program and never returns.
void FailWithCode(std::uint16_t code) {
  PendingIoError = code;
  CheckIo();
}

// The figure shown last, and the count of bytes at which it next changes: the division is made
// only when the figure moves, about a hundred times a run.
std::int32_t Figure = 0;
std::uint64_t NextFigureAt = 0;

std::int32_t CurrentFigure() {
  if (BytesDone < NextFigureAt) return Figure;
  Figure = ProgressFigure(BytesDone, SourceSize);
  NextFigureAt = Figure >= 100 ? UINT64_MAX : FirstCountWithFigure(Figure + 1, SourceSize);
  return Figure;
}

// After the 80th byte of a row: the line end, and the progress line rewritten in place.
__attribute__((noinline)) void EndRow() {
  WriteCharToText(Destination, CarriageReturn);
  CheckIo();
  WriteCharToText(Destination, LineFeed);
  CheckIo();
  Column = 0;
  WriteIntegerAndTextToConsole(CurrentFigure(), "% completed.");
  CheckIo();
  MoveCursor(1, GetCursorRow());
}

}  // namespace

std::int32_t ProgressFigure(std::uint64_t done, std::uint64_t size) {
  if (done >= size) return 100;
  if (done <= UINT64_MAX / 100) return static_cast<std::int32_t>(done * 100 / size);
#if defined(__SIZEOF_INT128__)
  return static_cast<std::int32_t>(static_cast<unsigned __int128>(done) * 100 / size);
#else
  return static_cast<std::int32_t>(static_cast<long double>(done) * 100 / size);
#endif
}

std::uint64_t FirstCountWithFigure(std::int32_t figure, std::uint64_t size) {
  // From below: (size / 100) * figure never passes figure * size / 100, and lies within 100.
  std::uint64_t done = size / 100 * static_cast<std::uint64_t>(figure);
  while (ProgressFigure(done, size) < figure) ++done;
  return done;
}

void OpenDestination() {
  AssignTextFile(Destination, AddDefaultExtension(ArgumentText(1)));
  OpenTextForAppend(Destination);
  std::uint16_t code = TakeIoError();
  if (code == 0) return;
  // Only a destination that does not exist is created; any other failure leaves the file as it
  // is. The creation is exclusive, so a name that appears meanwhile is appended to, never emptied.
  // FailWithCode never returns here (the code is not 0), so only a missing file goes on.
  if (code != DosCode::FileNotFound) FailWithCode(code);
  CreateNewTextFile(Destination);
  code = TakeIoError();
  if (code == DosCode::FileExists) {
    OpenTextForAppend(Destination);
    CheckIo();
    return;
  }
  if (code != 0) FailWithCode(code);
}

void OpenSource() {
  AssignRecordFile(Source, AddDefaultExtension(ArgumentText(2)));
  OpenRecordFile(Source, 1);
  if (TakeIoError() != 0) ShowMessageAndHalt(FileNotFoundMessage);
  // Reading its own output the copy would never end: it covers the file as it is now.
  if (IsSameFile(Source, Destination)) {
    FreezeRecordFileLength(Source);
    CheckIo();
  }
}

namespace {

// One byte: the end test, the read, the write and the count. True at the end of the source.
bool CopyByte() {
  std::uint8_t byte;
  bool atEnd = IsAtEndOfFile(Source);
  CheckIo();
  if (atEnd) return true;
  ReadRecord(Source, byte);
  CheckIo();
  WriteCharToText(Destination, byte);
  CheckIo();
  ++Column;
  ++BytesDone;
  return false;
}

// The bytes of the current row that the buffers serve: each one's end test, read and write
// run without a call of the layer, and nothing there can fail.
void CopyBufferedBytes() {
  BufferedRecords source(Source);
  TextBufferRoom destination(Destination);
  // The stretch ends before the row's last byte, which goes through the full steps and the row
  // end, and before the byte that fills the text buffer, which the full write hands on.
  std::size_t stretch = std::min<std::size_t>(RowLength - 1 - Column, destination.Room());
  std::size_t copied = 0;
#pragma GCC unroll 8
  for (; copied < stretch; ++copied) {
    if (source.AtEnd()) break;
    destination.Write(source.Read());
  }
  Column = static_cast<std::uint8_t>(Column + copied);
  BytesDone += copied;
}

}  // namespace

// Every byte takes the same steps; those that the buffers serve take them in a stretch that
// the compiler keeps in registers, the others one by one with the calls they may need.
void CopySource() {
  for (;;) {
    CopyBufferedBytes();
    if (CopyByte()) return;
    if (Column == RowLength) EndRow();
  }
}
