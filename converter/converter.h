#pragma once
// The monochrome picture converter: every byte of the source appended to the destination, CR LF
// after every row of 80, the progress in percent on one console line.
#include <cstdint>

#include "common/files.h"

inline constexpr std::uint8_t RowLength = 80;

// The progress figure: done * 100 / size, truncated, never above 100, never a division by 0.
std::int32_t ProgressFigure(std::uint64_t done, std::uint64_t size);

// The smallest count of bytes done whose figure is at least `figure` (1 to 100).
std::uint64_t FirstCountWithFigure(std::int32_t figure, std::uint64_t size);

// Opens the destination for appending, creating it when it does not exist.
void OpenDestination();
// Opens the source with record size 1; any failure ends with "File not found".
void OpenSource();
// The copy's loop state, private to the converter; the tests that check the copy against the
// plain loop it stands for reach it through CopyLoopForTests.
struct CopyLoopState {
  runtime::TextFile& Destination;
  runtime::RecordFile& Source;
  std::uint8_t& Column;       // bytes written in the current row
  std::uint64_t& SourceSize;  // size of the source when it was opened
  std::uint64_t& BytesDone;   // bytes copied so far
};
CopyLoopState CopyLoopForTests();

// Copies the source, ending every row with CR LF and showing the progress, with the text and
// the progress lines of the loop that takes it byte by byte.
void CopySource();
// The work after the argument checks: both files opened, the progress line started, the copy,
// both files closed and the final line end.
void ConvertPicture();
