#pragma once
// Running part of a test as another, unprivileged user (a test run by root only). What that user
// needs must lie where the user can reach it: a build tree in a private directory (a clone under
// /root, a mktemp -d of mode 0700) does not, so a program runs from a copy in the test's own
// temporary directory, and a test whose directory the user cannot reach is skipped.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

inline constexpr uid_t UnprivilegedUser = 65534;

// Drops to the unprivileged user and group, with no supplementary groups; false when that fails.
inline bool BecomeUnprivileged() {
  return setgroups(0, nullptr) == 0 && setgid(UnprivilegedUser) == 0 &&
         setuid(UnprivilegedUser) == 0;
}

// Whether the unprivileged user has `mode` (R_OK, X_OK, ...) on `path`, asked in a child.
inline bool UnprivilegedMayAccess(const std::string& path, int mode) {
  pid_t child = fork();
  if (child == 0) _exit(BecomeUnprivileged() && access(path.c_str(), mode) == 0 ? 0 : 1);
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// Copies `program` into `directory` (mode 0755 for both) and returns the copy's path; empty when
// the unprivileged user could not run the copy there (a TMPDIR of its own that is private, say).
inline std::string UnprivilegedCopyOf(const std::string& program, const std::string& directory) {
  namespace fs = std::filesystem;
  const fs::path copy = fs::path(directory) / fs::path(program).filename();
  std::error_code error;
  fs::copy_file(program, copy, fs::copy_options::overwrite_existing, error);
  if (error || chmod(directory.c_str(), 0755) != 0 || chmod(copy.c_str(), 0755) != 0) return "";
  return UnprivilegedMayAccess(copy, X_OK) ? copy.string() : "";
}
