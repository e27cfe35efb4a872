#pragma once
// Where an export's output goes, and how it appears there: whole or not at all where the output
// is a file, the way a shell's ">" would leave it. Failures are errno values (0: none) or
// ErrorOutputIsInput.
#include <cstdint>
#include <string>
#include <string_view>

#include "host/plain_files.h"

namespace host {

// Sets up the process for outputs: a file-size limit becomes a failed write (EFBIG) instead of
// the end of the process, and SIGINT, SIGTERM, SIGHUP and SIGPIPE (each unless it was ignored
// when the process started) remove an unfinished temporary file before they end the process as
// they would have. Where memory is so short that not even an exception can be made, the
// temporary file is removed too and the process ends with `outOfMemoryLine` on standard error
// and `outOfMemoryCode`.
void PrepareForOutputs(const char* outOfMemoryLine, int outOfMemoryCode);

// One output, by its name:
// - empty: standard output, written where it is;
// - /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N (or a link to one of them): that open
//   descriptor, written where it is (">>" appends);
// - any other file that is not a regular file (a device, a FIFO, a terminal): opened and
//   written where it is;
// - a regular file or a new name (symbolic links followed; a dangling one names the file to
//   create): written to a temporary file beside it, renamed over it by Commit. Where a rename
//   would not leave the file ">" would (another owner, a group the new file cannot have,
//   several hard links, an access list, a directory the user may not write), the whole output
//   is put in a nameless temporary file under TMPDIR (else /tmp), and Commit writes it over the
//   file in place. A file the user may not write is refused (EACCES), and so is one without
//   write permission when the user is root.
// A regular file that is the picture being read is refused, through any name. Destroyed
// without Commit, an output leaves the named file as it was and no temporary file behind.
//
// An output opened Rewritable is one whose bytes can be set again at an offset (WriteAt)
// before Commit: only a temporary file is; an output that would be written where it is (the
// first three above) is refused with ErrorOutputNotRewritable before anything is opened.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  enum class Access { Stream, Rewritable };

  [[nodiscard]] int Open(const std::string& name, std::span<const FileIdentity> inputs,
                         Access access = Access::Stream);
  [[nodiscard]] int Write(std::string_view bytes);
  // Sets `bytes` at `offset` of what was written so far; only an output opened Rewritable.
  [[nodiscard]] int WriteAt(std::uint64_t offset, std::string_view bytes);
  [[nodiscard]] int Commit();

 private:
  enum class Way { Direct, Rename, InPlace };
  int OpenDescriptor(int fd, std::span<const FileIdentity> inputs);
  int OpenRegular(const std::string& name, std::span<const FileIdentity> inputs);
  int OpenBeside(const std::string& name, int mode, int group);
  int OpenInPlace(int target);
  int CommitRename();
  int CommitInPlace();
  void Abandon();

  Way way_ = Way::Direct;
  int fd_ = -1;  // where Write writes
  bool ownsDescriptor_ = false;
  int directory_ = -1;  // Rename: the target's directory
  std::string base_;    // Rename: the target's name in it
  int target_ = -1;     // InPlace: the target, open for writing
};

}  // namespace host
