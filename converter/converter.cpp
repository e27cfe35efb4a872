#include "converter/converter.h"

#include <algorithm>

#include "common/arguments.h"
#include "common/console.h"
#include "common/messages.h"
#include "common/runtime.h"

// The program is written against the runtime the DOS programs share.
using namespace runtime;

namespace {

// The source is read in runs of up to 64 KiB: a fixed buffer, whatever the source's size.
constexpr std::size_t RunSize = 64 * 1024;

// The copy's state, from the opens to the closes: its one owner is `Copy`.
struct CopyState {
  TextFile Destination;
  RecordFile Source;
  std::uint8_t Column = 0;       // bytes written in the current row
  std::uint64_t SourceSize = 0;  // size of the source when it was opened
  std::uint64_t BytesDone = 0;   // bytes copied so far
  // The figure shown last, and the count of bytes at which it next changes: the division is
  // made only when the figure moves, about a hundred times a run.
  std::int32_t Figure = 0;
  std::uint64_t NextFigureAt = 0;
  std::uint8_t Run[RunSize];
};

CopyState Copy;

// Hands a failure code taken in non-fatal mode back to the fatal check: with a code other than
// 0 it ends the program and never returns.
void FailWithCode(DosCode code) {
  PendingIoError = code;
  CheckIo();
}

[[gnu::noinline]] void MoveFigure() {
  Copy.Figure = ProgressFigure(Copy.BytesDone, Copy.SourceSize);
  Copy.NextFigureAt =
      Copy.Figure >= 100 ? UINT64_MAX : FirstCountWithFigure(Copy.Figure + 1, Copy.SourceSize);
}

std::int32_t CurrentFigure() {
  if (Copy.BytesDone >= Copy.NextFigureAt) [[unlikely]]
    MoveFigure();
  return Copy.Figure;
}

// The progress line rewritten in place after a row; a break noticed there ends the program.
void ShowProgress() {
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
  AssignTextFile(Copy.Destination, AddDefaultExtension(ArgumentText(1)));
  OpenTextForAppend(Copy.Destination);
  DosCode code = TakeIoError();
  if (code == 0) return;
  // Only a destination that does not exist is created; any other failure leaves the file as it
  // is. The creation is exclusive, so a name that appears meanwhile is appended to, never emptied.
  // FailWithCode never returns here (the code is not 0), so only a missing file goes on.
  if (code != DosCode::FileNotFound) FailWithCode(code);
  CreateNewTextFile(Copy.Destination);
  code = TakeIoError();
  if (code == DosCode::FileExists) {
    OpenTextForAppend(Copy.Destination);
    CheckIo();
    return;
  }
  if (code != 0) FailWithCode(code);
}

void OpenSource() {
  AssignRecordFile(Copy.Source, AddDefaultExtension(ArgumentText(2)));
  OpenRecordFile(Copy.Source, 1);
  if (TakeIoError() != 0) ShowMessageAndHalt(MessageKind::FileNotFound);
  // Reading its own output the copy would never end: it covers the file as it is now.
  if (IsSameFile(Copy.Source, Copy.Destination)) {
    FreezeRecordFileLength(Copy.Source);
    CheckIo();
  }
}

namespace {

// `count` bytes of the current row, at most its rest; after its 80th byte, the line end and the
// progress line.
[[gnu::always_inline]] inline void CopyPartOfRow(const std::uint8_t* bytes, std::size_t count) {
  if (Copy.Column + count < RowLength) {
    WriteBytesToText(Copy.Destination, bytes, count);
    CheckIo();
    Copy.Column = static_cast<std::uint8_t>(Copy.Column + count);
    Copy.BytesDone += count;
    return;
  }
  WriteLineToText(Copy.Destination, bytes, count);
  CheckIo();
  Copy.Column = 0;
  Copy.BytesDone += count;
  ShowProgress();
}

// A whole row, begun at its first byte: Column is 0 before and after it.
[[gnu::always_inline]] inline void CopyWholeRow(const std::uint8_t* bytes) {
  WriteLineToText(Copy.Destination, bytes, RowLength);
  CheckIo();
  Copy.BytesDone += RowLength;
  ShowProgress();
}

// The bytes of one run, row by row: each row's bytes, then, after its 80th byte, the line end and
// the progress line. The text takes them as it would byte by byte; whole rows are copies of a
// fixed length.
void CopyRun(const std::uint8_t* bytes, std::size_t count) {
  // Between two bytes Column lies below RowLength, so the rest of the row is 1 to 80 bytes.
  if (Copy.Column != 0) {
    std::size_t rest = std::min<std::size_t>(count, RowLength - Copy.Column);
    CopyPartOfRow(bytes, rest);
    bytes += rest;
    count -= rest;
  }
  for (; count >= RowLength; bytes += RowLength, count -= RowLength) CopyWholeRow(bytes);
  if (count > 0) CopyPartOfRow(bytes, count);
}

}  // namespace

// The source in runs, each as much as one read of the layer brings, up to its end.
void CopySource() {
  for (;;) {
    std::size_t count = ReadRecordRun(Copy.Source, Copy.Run, RunSize);
    CheckIo();
    if (count == 0) return;
    CopyRun(Copy.Run, count);
  }
}

CopyLoopState CopyLoopForTests() {
  return {Copy.Destination, Copy.Source, Copy.Column, Copy.SourceSize, Copy.BytesDone};
}

void ConvertPicture() {
  OpenDestination();
  OpenSource();
  Copy.SourceSize = GetRecordCount(Copy.Source);
  CheckIo();
  Copy.Column = 0;
  Copy.BytesDone = 0;
  WriteToConsole("0% completed.");
  CheckIo();
  MoveCursor(1, GetCursorRow());
  CopySource();
  CloseTextFile(Copy.Destination);
  CheckIo();
  CloseRecordFile(Copy.Source);
  CheckIo();
  WriteLineToConsole();
  CheckIo();
}
