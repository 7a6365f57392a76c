/*
 * Finds the user's home folder and the running program's path, and creates and tests folders
 * through direct system calls. Nothing is cached, so each answer holds only for the moment of the
 * call. Failures come back as an empty string, false or an errno value.
 */
#include "platform/user_folders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "base/owned_fd.h"

namespace quarrow::platform {

namespace {

bool IsAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

}  // namespace

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (IsAbsolute(home)) return home;
  std::vector<char> buffer(16384);
  passwd pw{};
  passwd* found = nullptr;
  // A user without an entry gives 0 with found left null, so both are checked. pw_dir points into
  // buffer and is copied into the result before buffer goes.
  if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      IsAbsolute(found->pw_dir)) {
    return found->pw_dir;
  }
  return {};
}

std::string UserIdText() { return std::to_string(::getuid()); }

bool MakeFolder(const std::string& path) { return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST; }

// The folders above may be symbolic links (a linked ~/.config is common),
// so they are followed.
int MakeFolderChain(const std::string& path) {
  // Starting at 1 skips the root slash: "/a/b" makes "/a" at pos 2 and "/a/b" at pos 4, the end.
  // Folders already there count as made.
  for (std::size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/') continue;
    if (!MakeFolder(path.substr(0, pos))) return errno;
  }
  return 0;
}

bool IsPrivateFolder(const std::string& path) {
  struct stat st {};
  // lstat does not follow a link in the last place, so a link to a private folder fails. Mode 0750
  // fails too: 0750 & 077 is 050.
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
         (st.st_mode & 077) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FolderIsWritable(const std::string& folder) {
  const std::string probe = folder + "/~w.tmp";
  const OwnedFd fd(::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.valid()) return false;
  ::unlink(probe.c_str());
  return true;
}

std::string OwnExecutablePath() {
  std::vector<char> buffer(PATH_MAX + 1);
  // readlink adds no terminating zero, so the string is built from the length n.
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return {};
  return std::string(buffer.data(), static_cast<std::size_t>(n));
}

}  // namespace quarrow::platform
