#include "host/plain_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace host {
namespace {

int ReadAll(int fd, std::vector<std::uint8_t>& bytes) {
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) bytes.reserve(info.st_size);
  std::uint8_t block[65536];
  for (;;) {
    ssize_t got = read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    bytes.insert(bytes.end(), block, block + got);
  }
}

// The mode a new file gets from open(2): 0666 less the umask, which can only be read by
// setting it (the process has one thread).
mode_t NewFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// The file a rename must replace: the one a symbolic link names, where it names one.
std::string RenameTarget(const std::string& name) {
  char resolved[PATH_MAX];
  struct stat info {};
  if (lstat(name.c_str(), &info) == 0 && S_ISLNK(info.st_mode) && realpath(name.c_str(), resolved))
    return resolved;
  return name;
}

std::string DirectoryOf(const std::string& name) {
  std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return name.substr(0, slash);
}

std::string BaseOf(const std::string& name) {
  std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace

int ReadWholeFile(const std::string& name, std::vector<std::uint8_t>& bytes) {
  if (name == "-") return ReadAll(STDIN_FILENO, bytes);
  int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = ReadAll(fd, bytes);
  close(fd);
  return error;
}

std::string ErrorText(int error) {
  return std::strerror(error);
}

OutputFile::~OutputFile() {
  Abandon();
}

void OutputFile::Abandon() {
  if (ownsDescriptor_ && fd_ >= 0) close(fd_);
  if (!temporary_.empty()) unlink(temporary_.c_str());
  fd_ = -1;
  ownsDescriptor_ = false;
  temporary_.clear();
}

int OutputFile::Open(const std::string& name) {
  Abandon();
  if (name.empty()) {
    fd_ = STDOUT_FILENO;
    return 0;
  }
  target_ = RenameTarget(name);
  struct stat info {};
  bool exists = stat(target_.c_str(), &info) == 0;
  if (exists && S_ISDIR(info.st_mode)) return EISDIR;
  if (exists && !S_ISREG(info.st_mode)) {
    // A device or a FIFO cannot be replaced: it is written as it is.
    fd_ = open(target_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) return errno;
    ownsDescriptor_ = true;
    return 0;
  }
  std::string pattern = DirectoryOf(target_) + "/." + BaseOf(target_) + ".XXXXXX";
  std::vector<char> path(pattern.begin(), pattern.end());
  path.push_back('\0');
  fd_ = mkostemp(path.data(), O_CLOEXEC);
  if (fd_ < 0) return errno;
  ownsDescriptor_ = true;
  temporary_ = path.data();
  // The replaced file keeps its permissions; a new one gets those of a plain create.
  mode_t mode = exists ? (info.st_mode & 07777) : NewFileMode();
  if (fchmod(fd_, mode) != 0) {
    int error = errno;
    Abandon();
    return error;
  }
  return 0;
}

int OutputFile::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = write(fd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    if (written == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

int OutputFile::Commit() {
  if (!ownsDescriptor_) return 0;  // standard output stays open for the process's end
  int fd = fd_;
  fd_ = -1;
  ownsDescriptor_ = false;
  if (close(fd) != 0) {
    int error = errno;
    Abandon();
    return error;
  }
  if (temporary_.empty()) return 0;
  if (rename(temporary_.c_str(), target_.c_str()) != 0) {
    int error = errno;
    Abandon();
    return error;
  }
  temporary_.clear();
  return 0;
}

}  // namespace host
