// How a descriptor of another process was opened (/proc/PID/fdinfo/FD).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/fd_scan.h"
#include "platform/linux/fd_name.h"

namespace quarrow::platform {

int FdDirectory::ReadFlags(int fd, uint32_t& flags) const {
  if (dir_ < 0) return EBADF;
  char name[16];
  FdName(fd, name);
  // The mode of the /proc link itself mirrors how the descriptor was
  // opened: owner read bit for readable, owner write bit for writable,
  // neither for O_PATH. One lstat answers for every descriptor that cannot
  // write; only writable ones need fdinfo, for O_APPEND (appending means
  // nothing without write access). On a mount with thousands of matches
  // this saves an open, a read and a close for most of them.
  struct stat link {};
  if (fstatat(dir_, name, &link, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(link.st_mode) &&
      (link.st_mode & S_IWUSR) == 0) {
    flags = (link.st_mode & S_IRUSR) != 0 ? static_cast<uint32_t>(O_RDONLY) : static_cast<uint32_t>(O_PATH);
    return 0;
  }
  if (infoDir_ < 0) {
    const std::string path = "/proc/" + std::to_string(pid_) + "/fdinfo";
    infoDir_ = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (infoDir_ < 0) return errno;
  }
  const int file = openat(infoDir_, name, O_RDONLY | O_CLOEXEC);
  if (file < 0) return errno;
  char buffer[512];
  const ssize_t n = read(file, buffer, sizeof buffer - 1);
  const int readError = errno;
  close(file);
  if (n < 0) return readError;
  buffer[n] = '\0';
  // "pos:\t0\nflags:\t0100002\n..."; flags is octal.
  const char* line = std::strstr(buffer, "flags:");
  if (line == nullptr) return EINVAL;
  const char* p = line + 6;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p < '0' || *p > '7') return EINVAL;
  uint32_t value = 0;
  for (; *p >= '0' && *p <= '7'; ++p) value = value * 8 + static_cast<uint32_t>(*p - '0');
  flags = value;
  return 0;
}

}  // namespace quarrow::platform
