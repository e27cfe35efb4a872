#pragma once
// Plain files for a modern command: a picture read a frame at a time, a small file read whole up
// to a cap, and the standard streams. Failures are errno values (0: none).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pure/render_target.h"

namespace host {

// The failure of an output that is the picture being read (no errno value is negative).
inline constexpr int ErrorOutputIsInput = -1;

// The system's text for an errno value ("No such file or directory"), or for the code above.
std::string ErrorText(int error);

// Reads all of `name` ("-": standard input) into `bytes`; EFBIG, with no more than `limit` bytes
// read, when it holds more than `limit`.
[[nodiscard]] int ReadWholeFile(const std::string& name, std::vector<std::uint8_t>& bytes,
                                std::size_t limit);

// Which file an open descriptor reaches: its device and inode, and whether it is a regular file.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool regular = false;
};

// A picture's frames of 4000 bytes, one at a time. A regular file is read only at the frames
// asked for; any other input (a pipe, a terminal, a device) is read in order, the frames before
// the one asked for read and dropped, so that memory never grows with the input.
class PictureFrames {
 public:
  using Frame = std::span<std::uint8_t, ScreenBytes>;

  PictureFrames() = default;
  PictureFrames(const PictureFrames&) = delete;
  PictureFrames& operator=(const PictureFrames&) = delete;
  ~PictureFrames();

  [[nodiscard]] int Open(const std::string& name);  // "-": standard input
  // The number of whole frames, known before any is read for a regular file.
  std::optional<std::int64_t> Count() const;
  // The frames seen so far in an input read in order: its count once Read found the end.
  std::int64_t Seen() const { return seen_; }
  const FileIdentity& Identity() const { return identity_; }
  // Reads frame `number` into `frame`; `got` is false at the end of the input. An input read in
  // order never goes back: `number` is at least the one read last.
  [[nodiscard]] int Read(std::int64_t number, Frame frame, bool& got);

 private:
  int ReadNext(Frame frame, bool& got);

  int fd_ = -1;
  bool ownsDescriptor_ = false;
  std::optional<std::int64_t> count_;  // a regular file's
  std::int64_t start_ = 0;             // where its frame 0 is (standard input may be past 0)
  std::int64_t seen_ = 0;
  FileIdentity identity_;
};

// Writes all of `text` to standard output; an errno value when it takes no more.
[[nodiscard]] int WriteToStandardOutput(std::string_view text);
// Writes `text` to standard error, as much as it takes.
void WriteToStandardError(std::string_view text);

}  // namespace host
