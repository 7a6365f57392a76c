/*
 * Moves whole byte strings between memory and files, reporting failure as an errno value.
 * ReadWholeFile opens a file and drains it through ReadAll; ReplaceFile creates a temporary and
 * hands it to CommitReplacement, which fills it through WriteAll. The target name is touched only
 * by the final rename.
 */
#include "base/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace quarrow {

int ReadAll(int fd, std::string& out, std::size_t maxBytes) {
  out.clear();
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return 0;
    // out never grows past maxBytes, so the subtraction cannot wrap. With maxBytes 10 and 8 bytes
    // held, a read of 2 fits and a read of 3 fails, leaving the 8 in out.
    if (static_cast<std::size_t>(n) > maxBytes - out.size()) return EFBIG;
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

int ReadWholeFile(int dirFd, const char* path, std::string& out) {
  out.clear();
  const OwnedFd fd(::openat(dirFd, path, O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return errno;
  return ReadAll(fd.get(), out);
}

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

int CommitReplacement(OwnedFd temp, int dirFd, const char* tempName, const char* name, std::string_view bytes) {
  int err = WriteAll(temp.get(), bytes);
  // Syncing comes before the rename, so the name is not moved to bytes whose write to disk has
  // failed.
  if (err == 0 && ::fsync(temp.get()) != 0) err = errno;
  if (err == 0 && ::close(temp.release()) != 0) err = errno;
  if (err == 0 && ::renameat(dirFd, tempName, dirFd, name) != 0) err = errno;
  if (err != 0) ::unlinkat(dirFd, tempName, 0);
  return err;
}

int ReplaceFile(const std::string& path, std::string_view bytes, mode_t mode) {
  const std::string temp = path + ".new";
  ::unlink(temp.c_str());
  OwnedFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
  if (!fd.valid()) return errno;
  return CommitReplacement(std::move(fd), AT_FDCWD, temp.c_str(), path.c_str(), bytes);
}

}  // namespace quarrow
