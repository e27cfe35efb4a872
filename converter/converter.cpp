#include "converter/converter.h"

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

// The progress line rewritten in place after a row; a break noticed there ends the program.
__attribute__((noinline)) void ShowProgress() {
  WriteIntegerAndTextToConsole(CurrentFigure(), "% completed.");
  CheckIo();
  MoveCursor(1, GetCursorRow());
}

// After the 80th byte of a row: the line end, and the progress line.
__attribute__((noinline)) void EndRow() {
  WriteCharToText(Destination, CarriageReturn);
  CheckIo();
  WriteCharToText(Destination, LineFeed);
  CheckIo();
  Column = 0;
  ShowProgress();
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

// The last `count` bytes of a row, which the buffers hold, with the line end after them and
// the progress line.
[[gnu::always_inline]] inline void FinishRow(BufferedRecords& source, TextBufferInRoom& destination,
                                             std::size_t count) {
  destination.Write(source.Take(count), count);
  destination.Write(CarriageReturn);
  destination.Write(LineFeed);
  Column = 0;
  BytesDone += count;
  ShowProgress();
}

// The rest of the current row and the whole rows after it, as far as the buffers hold them:
// the bytes go from the read-ahead window straight behind the destination's text, with the
// line end after them, and each row ends with its progress line. Their end tests, reads and
// writes make no call of the layer and cannot fail; the text buffer is handed on at the same
// bytes as byte by byte. A break at a progress line ends the program there, with the text
// handed on in the file and the rest lost, as byte by byte.
void CopyRowsInBuffers() {
  BufferedRecords source(Source);
  // Between two bytes Column lies below RowLength, so the rest is 1 to 80 bytes.
  std::size_t rest = static_cast<std::uint8_t>(RowLength - Column);
  if (source.Available() < rest) return;
  TextBufferInRoom destination(Destination);
  if (destination.Room() < rest + 2) return;
  FinishRow(source, destination, rest);
  // Whole rows: a copy of a fixed length, which the compiler makes a few moves.
  while (source.Available() >= RowLength && destination.Room() >= RowLength + 2)
    FinishRow(source, destination, RowLength);
}

}  // namespace

// Every byte takes the same steps: those that the buffers hold take them in whole rows, the
// others one by one, with the calls of the layer they may need (a refill, a full buffer
// written out, a wait) and the end of the source.
void CopySource() {
  for (;;) {
    CopyRowsInBuffers();
    if (CopyByte()) return;
    if (Column == RowLength) EndRow();
  }
}

void ConvertPicture() {
  OpenDestination();
  OpenSource();
  SourceSize = GetRecordCount(Source);
  CheckIo();
  Column = 0;
  BytesDone = 0;
  WriteToConsole("0% completed.");
  CheckIo();
  MoveCursor(1, GetCursorRow());
  CopySource();
  CloseTextFile(Destination);
  CheckIo();
  CloseRecordFile(Source);
  CheckIo();
  WriteLineToConsole();
  CheckIo();
}
