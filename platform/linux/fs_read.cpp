#include "platform/linux/fs_read.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/mountinfo.h"

namespace quarrow::platform::detail {

int ReadWholeFile(int dirFd, const char* path, std::string& out) {
  out.clear();
  const int fd = openat(dirFd, path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  char buf[16384];
  int err = 0;
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      err = errno;
      break;
    }
  }
  close(fd);
  return err;
}

std::vector<MountEntry> ReadMountTable() {
  std::vector<MountInfoLine> lines;
  ReadMountInfo(lines);
  std::vector<MountEntry> mounts;
  mounts.reserve(lines.size());
  for (MountInfoLine& line : lines) {
    mounts.push_back(MountEntry{static_cast<dev_t>(line.device), std::move(line.mountPoint), std::move(line.fsType)});
  }
  return mounts;
}

}  // namespace quarrow::platform::detail
