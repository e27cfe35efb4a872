#include "host/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>
#include <vector>

namespace host {
namespace {

constexpr int CleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
constexpr int MostLinks = 40;  // the kernel's own limit on a chain of symbolic links

// What an end by a signal or by a want of memory must clean up and say: its one owner is
// `Cleanup`.
struct CleanupState {
  // The temporary file that a signal must remove, set while one exists. Outputs are made one at
  // a time, so there is at most one; OutputFile alone sets and clears it, with the signals held.
  volatile sig_atomic_t pendingDirectory = -1;
  char pendingName[NAME_MAX + 1] = {};
  // What the process says and exits with when it must end with no exception to throw: the
  // runtime could not even make one, which only a want of memory does.
  const char* lastLine = "";
  int lastCode = 1;
};

CleanupState Cleanup;

extern "C" void RemoveTemporaryAndEnd(int signal) {
  if (Cleanup.pendingDirectory >= 0) unlinkat(Cleanup.pendingDirectory, Cleanup.pendingName, 0);
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigaction(signal, &action, nullptr);
  raise(signal);  // delivered as the handler returns: the process ends by the signal
}

[[noreturn]] void RemoveTemporaryAndFail() {
  if (Cleanup.pendingDirectory >= 0) unlinkat(Cleanup.pendingDirectory, Cleanup.pendingName, 0);
  if (std::current_exception()) abort();  // an exception that nothing caught: a crash
  for (std::size_t done = 0, size = strlen(Cleanup.lastLine); done < size;) {
    ssize_t written = write(STDERR_FILENO, Cleanup.lastLine + done, size - done);
    if (written <= 0 && errno != EINTR) break;
    if (written > 0) done += static_cast<std::size_t>(written);
  }
  _exit(Cleanup.lastCode);
}

// Holds the cleanup signals back for its lifetime: a temporary file is made and recorded, or
// renamed and forgotten, as one step.
class HeldSignals {
 public:
  HeldSignals() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : CleanupSignals) sigaddset(&held, signal);
    sigprocmask(SIG_BLOCK, &held, &saved_);
  }
  ~HeldSignals() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t saved_;
};

// The mode a new file gets from open(2): 0666 less the umask, which can only be read by
// setting it (the process has one thread).
mode_t NewFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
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

bool AllDigits(std::string_view text) {
  return !text.empty() && text.size() < 10 &&
         text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The descriptor a name stands for: /dev/stdout, /dev/stderr, /dev/stdin, /dev/fd/N and
// /proc/self/fd/N (also under this process's own number).
std::optional<int> DescriptorNamed(const std::string& name) {
  if (name == "/dev/stdin") return 0;
  if (name == "/dev/stdout") return 1;
  if (name == "/dev/stderr") return 2;
  const std::string prefixes[] = {"/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/",
                                  "/proc/" + std::to_string(getpid()) + "/fd/"};
  for (const std::string& prefix : prefixes) {
    if (name.compare(0, prefix.size(), prefix) == 0 && AllDigits(name.substr(prefix.size())))
      return std::stoi(name.substr(prefix.size()));
  }
  return std::nullopt;
}

// Follows the symbolic links that `name` itself is, one at a time, stopping at a descriptor's
// name: the file the chain ends at (which need not exist). ELOOP for an endless chain.
int FollowLinks(std::string& name, std::optional<int>& descriptor) {
  for (int hop = 0; hop <= MostLinks; ++hop) {
    descriptor = DescriptorNamed(name);
    if (descriptor) return 0;
    char target[PATH_MAX];
    ssize_t size = readlink(name.c_str(), target, sizeof target);
    if (size < 0) return 0;  // no link: the name as it is, any failure for the open to tell
    std::string next(target, static_cast<std::size_t>(size));
    name = next[0] == '/' ? next : DirectoryOf(name) + "/" + next;
  }
  return ELOOP;
}

bool SameFile(const struct stat& info, const FileIdentity& input) {
  return input.regular && S_ISREG(info.st_mode) && info.st_dev == input.device &&
         info.st_ino == input.inode;
}

// Whether `info` is one of the pictures of the run.
bool IsAnInput(const struct stat& info, std::span<const FileIdentity> inputs) {
  for (const FileIdentity& input : inputs)
    if (SameFile(info, input)) return true;
  return false;
}

// Whether a new file renamed over `info` leaves what ">" would: same owner, one link, no access
// list, a directory the user may write. The group is checked once the new file is there.
bool RenameKeepsFile(const std::string& name, const struct stat& info, int fd) {
  return info.st_uid == geteuid() && info.st_nlink == 1 &&
         fgetxattr(fd, "system.posix_acl_access", nullptr, 0) < 0 &&
         faccessat(AT_FDCWD, DirectoryOf(name).c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// A name for the temporary file beside `base`: ".BASE.XXXXXX", BASE cut short (at a character's
// start) where the whole would be longer than the directory allows.
std::string TemporaryName(const std::string& base, long nameMax) {
  std::size_t keep = base.size();
  if (nameMax < 16) nameMax = NAME_MAX;
  if (keep + 8 > static_cast<std::size_t>(nameMax)) keep = static_cast<std::size_t>(nameMax) - 8;
  while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) --keep;
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char noise[6] = {};
  if (getentropy(noise, sizeof noise) != 0) {
    unsigned value = static_cast<unsigned>(getpid()) * 2654435761u;
    for (unsigned char& byte : noise) byte = static_cast<unsigned char>(value >>= 5);
  }
  std::string name = "." + base.substr(0, keep) + ".";
  for (unsigned char byte : noise) name += letters[byte % (sizeof letters - 1)];
  return name;
}

// Writes the whole of `from` (from its start) over `to` in place, then cuts `to` to its length.
int CopyOver(int from, int to) {
  off_t size = lseek(from, 0, SEEK_END);
  if (size < 0) return errno;
  // Room first, so that a full disk or a size limit leaves the file as it was.
  if (size > 0 && fallocate(to, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP &&
      errno != ENOSYS)
    return errno;
  static char block[1 << 16];
  for (off_t at = 0; at < size;) {
    ssize_t got = pread(from, block, sizeof block, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got < 0 ? errno : EIO;
    for (ssize_t done = 0; done < got;) {
      ssize_t put = pwrite(to, block + done, static_cast<std::size_t>(got - done), at + done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return put < 0 ? errno : ENOSPC;
      done += put;
    }
    at += got;
  }
  return ftruncate(to, size) == 0 ? 0 : errno;
}

}  // namespace

void PrepareForOutputs(const char* outOfMemoryLine, int outOfMemoryCode) {
  Cleanup.lastLine = outOfMemoryLine;
  Cleanup.lastCode = outOfMemoryCode;
  std::set_terminate(RemoveTemporaryAndFail);
  signal(SIGXFSZ, SIG_IGN);
  for (int signal : CleanupSignals) {
    struct sigaction old {};
    if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = RemoveTemporaryAndEnd;
    sigemptyset(&action.sa_mask);
    for (int other : CleanupSignals) sigaddset(&action.sa_mask, other);
    sigaction(signal, &action, nullptr);
  }
}

OutputFile::~OutputFile() {
  Abandon();
}

void OutputFile::Abandon() {
  if (directory_ >= 0) {
    HeldSignals held;
    if (Cleanup.pendingDirectory == directory_) {
      unlinkat(directory_, Cleanup.pendingName, 0);
      Cleanup.pendingDirectory = -1;
    }
    close(directory_);
  }
  if (ownsDescriptor_ && fd_ >= 0) close(fd_);
  if (target_ >= 0) close(target_);
  way_ = Way::Direct;
  fd_ = directory_ = target_ = -1;
  ownsDescriptor_ = false;
  base_.clear();
}

int OutputFile::Open(const std::string& name, std::span<const FileIdentity> inputs, Access access) {
  Abandon();
  const bool rewritable = access == Access::Rewritable;
  if (name.empty())
    return rewritable ? ErrorOutputNotRewritable : OpenDescriptor(STDOUT_FILENO, inputs);
  std::string file = name;
  std::optional<int> descriptor;
  if (int error = FollowLinks(file, descriptor)) return error;
  if (descriptor)
    return rewritable ? ErrorOutputNotRewritable : OpenDescriptor(*descriptor, inputs);
  struct stat info {};
  if (stat(file.c_str(), &info) != 0) {
    if (errno != ENOENT) return errno;
    return OpenBeside(file, static_cast<int>(NewFileMode()), -1);
  }
  if (S_ISDIR(info.st_mode)) return EISDIR;
  if (S_ISREG(info.st_mode)) return OpenRegular(file, inputs);
  // A device, a FIFO or a terminal cannot be replaced: it is written as it is.
  if (rewritable) return ErrorOutputNotRewritable;
  fd_ = open(file.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) return errno;
  ownsDescriptor_ = true;
  return 0;
}

int OutputFile::OpenDescriptor(int fd, std::span<const FileIdentity> inputs) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return errno;
  if (IsAnInput(info, inputs)) return ErrorOutputIsInput;
  fd_ = fd;
  return 0;
}

int OutputFile::OpenRegular(const std::string& name, std::span<const FileIdentity> inputs) {
  // The checks ">" makes, made on the open file: write permission, and for root write bits.
  int target = open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (target < 0) return errno;
  struct stat info {};
  int error = fstat(target, &info) == 0 ? 0 : errno;
  if (error == 0 && IsAnInput(info, inputs)) error = ErrorOutputIsInput;
  if (error == 0 && geteuid() == 0 && (info.st_mode & 0222) == 0) error = EACCES;
  if (error == 0 && RenameKeepsFile(name, info, target)) {
    error = OpenBeside(name, static_cast<int>(info.st_mode & 01777), static_cast<int>(info.st_gid));
    if (error == 0) {
      close(target);
      return 0;
    }
    // No temporary file beside it with the file's group: the file is written in place.
    error = 0;
  }
  if (error != 0) {
    close(target);
    return error;
  }
  return OpenInPlace(target);
}

int OutputFile::OpenBeside(const std::string& name, int mode, int group) {
  directory_ = open(DirectoryOf(name).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (directory_ < 0) return errno;
  base_ = BaseOf(name);
  long nameMax = fpathconf(directory_, _PC_NAME_MAX);
  int error = EEXIST;
  for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
    std::string temporary = TemporaryName(base_, nameMax);
    HeldSignals held;
    fd_ = openat(directory_, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    error = fd_ < 0 ? errno : 0;
    if (error == 0) {
      std::memcpy(Cleanup.pendingName, temporary.c_str(), temporary.size() + 1);
      Cleanup.pendingDirectory = directory_;
    }
  }
  ownsDescriptor_ = fd_ >= 0;
  way_ = Way::Rename;
  struct stat info {};
  if (error == 0 && group >= 0 && fstat(fd_, &info) == 0 &&
      info.st_gid != static_cast<gid_t>(group) && fchown(fd_, static_cast<uid_t>(-1), group) != 0)
    error = EPERM;
  if (error == 0 && fchmod(fd_, static_cast<mode_t>(mode)) != 0) error = errno;
  if (error != 0) Abandon();
  return error;
}

int OutputFile::OpenInPlace(int target) {
  const char* directory = getenv("TMPDIR");
  std::string pattern =
      std::string(directory && *directory ? directory : "/tmp") + "/lumapix-export.XXXXXX";
  {
    HeldSignals held;
    fd_ = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ >= 0) unlink(pattern.c_str());  // nameless: nothing of it can stay behind
  }
  if (fd_ < 0) {
    int error = errno;
    close(target);
    return error;
  }
  ownsDescriptor_ = true;
  target_ = target;
  way_ = Way::InPlace;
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

int OutputFile::WriteAt(std::uint64_t offset, std::string_view bytes) {
  if (way_ == Way::Direct) return ErrorOutputNotRewritable;
  while (!bytes.empty()) {
    ssize_t written = pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    if (written == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<std::size_t>(written));
    offset += static_cast<std::uint64_t>(written);
  }
  return 0;
}

int OutputFile::Commit() {
  int error = 0;
  switch (way_) {
    case Way::Direct:
      if (ownsDescriptor_ && close(fd_) != 0) error = errno;
      ownsDescriptor_ = false;
      fd_ = -1;
      break;
    case Way::Rename:
      error = CommitRename();
      break;
    case Way::InPlace:
      error = CommitInPlace();
      break;
  }
  Abandon();
  return error;
}

int OutputFile::CommitRename() {
  HeldSignals held;
  int fd = fd_;
  fd_ = -1;
  ownsDescriptor_ = false;
  // On a failure the temporary file stays recorded, for Abandon to remove.
  if (close(fd) != 0 || renameat(directory_, Cleanup.pendingName, directory_, base_.c_str()) != 0)
    return errno;
  Cleanup.pendingDirectory = -1;
  return 0;
}

int OutputFile::CommitInPlace() {
  // The copy is the step that makes the output visible: no signal cuts it short.
  HeldSignals held;
  int error = CopyOver(fd_, target_);
  if (close(target_) != 0 && error == 0) error = errno;
  target_ = -1;
  return error;
}

}  // namespace host
