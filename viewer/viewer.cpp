#include "viewer/viewer.h"

#include <cstring>

#include "common/console.h"
#include "common/files.h"
#include "common/memory.h"
#include "common/runtime.h"

// The program is written against the runtime the DOS programs share.
using namespace runtime;

std::int16_t CurrentFrame = 0;
std::string PictureName;

namespace {

constexpr std::uint8_t PlusKey = 0x2B;
constexpr std::uint8_t MinusKey = 0x2D;
constexpr std::uint8_t EscKey = 0x1B;

}  // namespace

void ReadKeyCode(KeyCode& key) {
  key.Ch = WaitForKey();
  // Taking the second code here keeps a scan code of 0x2D from passing for "-" on the next read.
  // Otherwise Scan keeps its old value.
  if (key.Ch == 0) key.Scan = WaitForKey();
}

bool ShowFrame(std::int16_t n) {
  RecordFile picture;
  AssignRecordFile(picture, PictureName);
  OpenRecordFile(picture, FrameSize);
  CheckIo();
  void* frame = AllocateBlock(FrameSize);
  std::uint16_t whole = 0;
  // A negative frame number is the successor of frame 32767: there is no such frame, and its
  // wrapped position could land inside a large file.
  if (n >= 0) {
    SeekRecord(picture, n);
    CheckIo();
    whole = ReadRecords(picture, frame, 1);
    CheckIo();
  }
  bool shown = whole == 1;
  if (shown) {
    std::memcpy(ScreenBuffer, frame, FrameSize);
    PresentScreenBuffer();
  }
  FreeBlock(frame, FrameSize);
  CloseRecordFile(picture);
  CheckIo();
  return shown;
}

void NextFrame() {
  // From 32767 this wraps to -32768, which ShowFrame refuses, so CurrentFrame stays put, as at the
  // file's end.
  auto next = static_cast<std::int16_t>(CurrentFrame + 1);
  if (ShowFrame(next)) CurrentFrame = next;
}

void PreviousFrame() {
  if (CurrentFrame < 1) return;
  --CurrentFrame;
  ShowFrame(CurrentFrame);
}

void ViewLoop() {
  CurrentFrame = 0;
  ShowFrame(0);
  KeyCode key;
  for (;;) {
    ReadKeyCode(key);
    if (key.Ch == EscKey) return;
    if (key.Ch == PlusKey) NextFrame();
    if (key.Ch == MinusKey) PreviousFrame();
  }
}
