#include "platform/unix_sockets.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "base/owned_fd.h"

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

// Adds the socket of one table line when it is bound to a path.
void AddBoundSocket(std::string_view line, std::vector<BoundSocket>& sockets) {
  // Num RefCount Protocol Flags Type St Inode Path
  for (int i = 0; i < 6; ++i) NextField(line);
  const std::string_view inode = NextField(line);
  const std::size_t pathStart = line.find_first_not_of(' ');
  if (inode.empty() || pathStart == std::string_view::npos || line[pathStart] != '/') return;
  uint64_t value = 0;
  bool digits = true;
  for (const char c : inode) {
    if (c < '0' || c > '9') digits = false;
    else value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (digits) sockets.push_back(BoundSocket{value, std::string(line.substr(pathStart))});
}

}  // namespace

// The table lists every socket of the system (tens of MB with a million
// of them), so it is read in pieces, line by line, never whole.
std::vector<BoundSocket> ListBoundSockets() {
  std::vector<BoundSocket> sockets;
  const OwnedFd table(::open("/proc/net/unix", O_RDONLY | O_CLOEXEC));
  if (!table.valid()) return sockets;
  constexpr std::size_t kPieceBytes = 64 * 1024;
  std::string pending;  // the lines read and not yet taken
  bool header = true;
  for (bool end = false; !end;) {
    const std::size_t kept = pending.size();
    pending.resize(kept + kPieceBytes);
    const ssize_t n = ::read(table.get(), pending.data() + kept, kPieceBytes);
    if (n < 0 && errno == EINTR) {
      pending.resize(kept);
      continue;
    }
    if (n < 0) return {};
    pending.resize(kept + static_cast<std::size_t>(n));
    end = n == 0;
    std::string_view rest(pending);
    for (std::size_t eol = rest.find('\n'); eol != std::string_view::npos || (end && !rest.empty());
         eol = rest.find('\n')) {
      const std::string_view line = rest.substr(0, eol);
      rest.remove_prefix(eol == std::string_view::npos ? rest.size() : eol + 1);
      if (!header) AddBoundSocket(line, sockets);
      header = false;
    }
    pending.erase(0, pending.size() - rest.size());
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
