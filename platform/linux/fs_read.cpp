#include "platform/linux/fs_read.h"

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace quarrow::platform::detail {

namespace {

// Mount points escape blank, tab, newline and backslash as \ooo.
std::string UnescapeMountField(const std::string& field) {
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const char a = field[i + 1], b = field[i + 2], c = field[i + 3];
      if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
        out.push_back(static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0')));
        i += 3;
        continue;
      }
    }
    out.push_back(field[i]);
  }
  return out;
}

std::vector<std::string> SplitBlanks(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t pos = 0;
  while (pos < line.size()) {
    const std::size_t end = line.find(' ', pos);
    const std::size_t stop = end == std::string::npos ? line.size() : end;
    if (stop > pos) fields.push_back(line.substr(pos, stop - pos));
    pos = stop + 1;
  }
  return fields;
}

}  // namespace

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
  std::vector<MountEntry> mounts;
  std::string text;
  if (ReadWholeFile(AT_FDCWD, "/proc/self/mountinfo", text) != 0) return mounts;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::vector<std::string> f = SplitBlanks(text.substr(pos, end - pos));
    pos = end + 1;
    // id parent major:minor root mount-point options [optional...] - type source super-options
    if (f.size() < 7) continue;
    std::size_t dash = 6;
    while (dash < f.size() && f[dash] != "-") ++dash;
    if (dash + 1 >= f.size()) continue;
    MountEntry m;
    const std::size_t colon = f[2].find(':');
    if (colon == std::string::npos) continue;
    const unsigned long major = std::strtoul(f[2].c_str(), nullptr, 10);
    const unsigned long minor = std::strtoul(f[2].c_str() + colon + 1, nullptr, 10);
    m.device = makedev(static_cast<unsigned>(major), static_cast<unsigned>(minor));
    m.mountPoint = UnescapeMountField(f[4]);
    m.fsType = f[dash + 1];
    mounts.push_back(std::move(m));
  }
  return mounts;
}

}  // namespace quarrow::platform::detail
