#pragma once
// Whole files for a modern command: read one at once, and write one so that it is replaced
// whole or not at all. Failures are errno values (0: none).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// Reads all of `name` ("-": standard input) into `bytes`.
[[nodiscard]] int ReadWholeFile(const std::string& name, std::vector<std::uint8_t>& bytes);

// The system's text for an errno value ("No such file or directory").
std::string ErrorText(int error);

// An output that becomes visible whole: a regular file (or a new one) is written to a
// temporary file beside it and renamed over it by Commit; a device or a FIFO is written
// directly; an empty name is standard output. Destroyed without Commit, the temporary file is
// removed and the named file stays as it was.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  [[nodiscard]] int Open(const std::string& name);
  [[nodiscard]] int Write(std::string_view bytes);
  [[nodiscard]] int Commit();

 private:
  void Abandon();

  int fd_ = -1;
  bool ownsDescriptor_ = false;
  std::string temporary_;  // empty when written directly
  std::string target_;
};

}  // namespace host
