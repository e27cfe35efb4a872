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

std::uint8_t ByteRead = 0;

constexpr std::uint8_t CarriageReturn = 13;
constexpr std::uint8_t LineFeed = 10;

// Hands a failure code taken in non-fatal mode back to the fatal check.
void FailWithCode(std::uint16_t code) {
  PendingIoError = code;
  CheckIo();
}

// After the 80th byte of a row: the line end, and the progress line rewritten in place.
__attribute__((noinline)) void EndRow() {
  WriteCharToText(Destination, CarriageReturn);
  CheckIo();
  WriteCharToText(Destination, LineFeed);
  CheckIo();
  Column = 0;
  WriteIntegerAndTextToConsole(ProgressFigure(BytesDone, SourceSize), "% completed.");
  CheckIo();
  MoveCursor(1, GetCursorRow());
}

}  // namespace

std::int32_t ProgressFigure(std::uint64_t done, std::uint64_t size) {
  if (done >= size) return 100;
#if defined(__SIZEOF_INT128__)
  return static_cast<std::int32_t>(static_cast<unsigned __int128>(done) * 100 / size);
#else
  // done < size: split done so that no product passes 64 bits.
  return static_cast<std::int32_t>((done / size) * 100 + ((done % size) * 100) / size);
#endif
}

void OpenDestination() {
  AssignTextFile(Destination, AddDefaultExtension(ArgumentText(1)));
  OpenTextForAppend(Destination);
  std::uint16_t code = TakeIoError();
  if (code == 0) return;
  // Only a destination that does not exist is created; any other failure leaves the file as it
  // is. The creation is exclusive, so a name that appears meanwhile is appended to, never emptied.
  if (code != host::FileNotFound) FailWithCode(code);
  CreateNewTextFile(Destination);
  code = TakeIoError();
  if (code == host::FileExists) {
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

void CopySource() {
  for (;;) {
    bool atEnd = IsAtEndOfFile(Source);
    CheckIo();
    if (atEnd) return;
    ReadRecord(Source, ByteRead);
    CheckIo();
    WriteCharToText(Destination, ByteRead);
    CheckIo();
    ++Column;
    ++BytesDone;
    if (Column == RowLength) EndRow();
  }
}
