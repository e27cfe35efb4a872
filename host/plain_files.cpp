/*
 * Reads pictures and whole files from a path or, for "-", from standard input, and writes text to
 * the standard streams. PictureFrames must be opened before it is read. For a regular file Open
 * fixes a start and a frame count, and Read goes straight to a computed offset; for other input
 * Read moves forward through the stream, with seen_ counting the whole frames taken so far.
 */
#include "host/plain_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {
namespace {

// Reads into `bytes` until they are full or the input ends; the count read, or -1 with errno.
ssize_t ReadFully(int fd, std::uint8_t* bytes, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t got = read(fd, bytes + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    // A pipe may hand over fewer bytes than asked, so only a read of 0 counts as the end.
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

int WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t written = write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    // Without this a write that takes nothing would repeat for ever.
    if (written == 0) return ENOSPC;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

int OpenForReading(const std::string& name, bool& owned) {
  owned = name != "-";
  return owned ? open(name.c_str(), O_RDONLY | O_CLOEXEC) : STDIN_FILENO;
}

}  // namespace

std::string ErrorText(int error) {
  if (error == ErrorOutputIsInput) return "is a picture being read; not overwritten";
  if (error == ErrorOutputNotRewritable)
    return "is not a file that can be written again at its start (a pipe, a device or "
           "standard output); not written";
  return std::strerror(error);
}

int ReadWholeFile(const std::string& name, std::vector<std::uint8_t>& bytes, std::size_t limit) {
  bool owned = false;
  int fd = OpenForReading(name, owned);
  if (fd < 0) return errno;
  int error = 0;
  std::uint8_t block[65536];
  for (;;) {
    ssize_t got = ReadFully(fd, block, sizeof block);
    if (got < 0) error = errno;
    if (got <= 0) break;
    // Checked before the insert, so an oversized block is not appended. What the caller already
    // had in bytes counts towards limit, and blocks taken earlier stay there on EFBIG.
    if (bytes.size() + static_cast<std::size_t>(got) > limit) {
      error = EFBIG;
      break;
    }
    bytes.insert(bytes.end(), block, block + got);
  }
  if (owned) close(fd);
  return error;
}

PictureFrames::~PictureFrames() {
  if (ownsDescriptor_) close(fd_);
}

std::optional<std::int64_t> FrameCountOf(const std::string& name) {
  struct stat info {};
  if (name == "-" || stat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return static_cast<std::int64_t>(info.st_size) / ScreenBytes;
}

std::optional<FileIdentity> RegularFileIdentity(const std::string& name) {
  struct stat info {};
  const int status = name == "-" ? fstat(STDIN_FILENO, &info) : stat(name.c_str(), &info);
  if (status != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino, true};
}

int PictureFrames::Open(const std::string& name) {
  fd_ = OpenForReading(name, ownsDescriptor_);
  if (fd_ < 0) {
    // Keeps the destructor from closing -1 after a failed open.
    ownsDescriptor_ = false;
    return errno;
  }
  struct stat info {};
  if (fstat(fd_, &info) != 0) return errno;
  if (S_ISDIR(info.st_mode)) return EISDIR;
  identity_ = {info.st_dev, info.st_ino, S_ISREG(info.st_mode)};
  if (identity_.regular) {
    // Standard input may be a file a shell has read part of already: its frames start there.
    off_t at = lseek(fd_, 0, SEEK_CUR);
    start_ = at > 0 ? at : 0;
    // With two and a half frames left after start_ the count is 2; a position at or past the end
    // gives 0.
    count_ = info.st_size > start_ ? (info.st_size - start_) / ScreenBytes : 0;
  }
  return 0;
}

std::optional<std::int64_t> PictureFrames::Count() const {
  return count_;
}

int PictureFrames::Read(std::int64_t number, Frame frame, bool& got) {
  got = false;
  if (count_) {
    if (number >= *count_) return 0;
    std::size_t done = 0;
    // Frame 0 begins at start_. As pread leaves the descriptor's own position alone, frames can be
    // read in any order and more than once.
    off_t at = static_cast<off_t>(start_ + number * static_cast<std::int64_t>(ScreenBytes));
    while (done < frame.size()) {
      ssize_t n = pread(fd_, frame.data() + done, frame.size() - done, at + done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      if (n == 0) return 0;  // the file shrank while it was read
      done += static_cast<std::size_t>(n);
    }
    got = true;
    return 0;
  }
  // A stream cannot go back, so frames must be asked for in rising order. The skipped ones pass
  // through the caller's buffer: with seen_ at 2, asking for 4 reads frames 2 and 3 over each
  // other, then 4.
  while (seen_ < number) {
    if (int error = ReadNext(frame, got); error != 0 || !got) return error;
  }
  return ReadNext(frame, got);
}

int PictureFrames::ReadNext(Frame frame, bool& got) {
  ssize_t n = ReadFully(fd_, frame.data(), frame.size());
  if (n < 0) return errno;
  got = static_cast<std::size_t>(n) == frame.size();  // a partial frame at the end is no frame
  if (got) ++seen_;
  return 0;
}

int WriteToStandardOutput(std::string_view text) {
  return WriteAll(STDOUT_FILENO, text);
}

void WriteToStandardError(std::string_view text) {
  (void)WriteAll(STDERR_FILENO, text);
}

}  // namespace host
