#include "platform/unix_sockets.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

#include "platform/linux/fs_read.h"

namespace quarrow::platform {

namespace {

// Splits off the next blank-separated field of line.
std::string_view NextField(std::string_view& line) {
  const std::size_t start = line.find_first_not_of(' ');
  if (start == std::string_view::npos) {
    line = {};
    return {};
  }
  line.remove_prefix(start);
  const std::size_t end = line.find(' ');
  const std::string_view field = line.substr(0, end);
  line.remove_prefix(end == std::string_view::npos ? line.size() : end);
  return field;
}

}  // namespace

std::vector<BoundSocket> ListBoundSockets() {
  std::vector<BoundSocket> sockets;
  std::string table;
  if (detail::ReadWholeFile(AT_FDCWD, "/proc/net/unix", table) != 0) return sockets;
  std::string_view rest(table);
  bool header = true;
  while (!rest.empty()) {
    const std::size_t eol = rest.find('\n');
    std::string_view line = rest.substr(0, eol);
    rest.remove_prefix(eol == std::string_view::npos ? rest.size() : eol + 1);
    if (header) {
      header = false;
      continue;
    }
    // Num RefCount Protocol Flags Type St Inode Path
    for (int i = 0; i < 6; ++i) NextField(line);
    const std::string_view inode = NextField(line);
    const std::size_t pathStart = line.find_first_not_of(' ');
    if (inode.empty() || pathStart == std::string_view::npos || line[pathStart] != '/') continue;
    uint64_t value = 0;
    bool digits = true;
    for (const char c : inode) {
      if (c < '0' || c > '9') digits = false;
      else value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (digits) sockets.push_back(BoundSocket{value, std::string(line.substr(pathStart))});
  }
  return sockets;
}

std::vector<uint64_t> BoundSocketInodes(const std::string& path) {
  std::vector<uint64_t> inodes;
  for (const BoundSocket& socket : ListBoundSockets()) {
    if (socket.path == path) inodes.push_back(socket.inode);
  }
  return inodes;
}

uint64_t SocketFileSystemDevice() {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  struct stat st {};
  const bool ok = fstat(fd, &st) == 0;
  close(fd);
  return ok ? static_cast<uint64_t>(st.st_dev) : 0;
}

}  // namespace quarrow::platform
