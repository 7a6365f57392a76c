// The mount table of this process, and the devices of the kernel's
// internal file systems (pipes, sockets, anonymous inodes, pidfds).
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/fd_scan.h"

namespace quarrow::platform {

namespace {

// mountinfo writes blank, tab, newline and backslash as \ooo.
std::string UnescapeMountField(const std::string& field) {
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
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

void AddDeviceOf(int fd, std::vector<uint64_t>& devices) {
  if (fd < 0) return;
  struct stat st {};
  if (fstat(fd, &st) == 0 && std::find(devices.begin(), devices.end(), st.st_dev) == devices.end())
    devices.push_back(st.st_dev);
  close(fd);
}

}  // namespace

bool ReadMounts(std::vector<MountEntry>& mounts) {
  mounts.clear();
  std::ifstream in("/proc/self/mountinfo");
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    // id parent major:minor root mount-point options ... - type source ...
    std::istringstream fields(line);
    std::string id, parent, device, root, mountPoint;
    if (!(fields >> id >> parent >> device >> root >> mountPoint)) continue;
    const auto colon = device.find(':');
    if (colon == std::string::npos) continue;
    MountEntry entry;
    entry.id = std::strtoull(id.c_str(), nullptr, 10);
    entry.dev = makedev(static_cast<unsigned>(std::strtoul(device.c_str(), nullptr, 10)),
                        static_cast<unsigned>(std::strtoul(device.c_str() + colon + 1, nullptr, 10)));
    entry.mountPoint = UnescapeMountField(mountPoint);
    mounts.push_back(std::move(entry));
  }
  return true;
}

std::vector<uint64_t> PseudoObjectDevices() {
  std::vector<uint64_t> devices;
  int pipeEnds[2] = {-1, -1};
  if (pipe2(pipeEnds, O_CLOEXEC) == 0) {
    AddDeviceOf(pipeEnds[0], devices);
    close(pipeEnds[1]);
  }
  AddDeviceOf(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0), devices);
  AddDeviceOf(eventfd(0, EFD_CLOEXEC), devices);
  AddDeviceOf(static_cast<int>(syscall(SYS_pidfd_open, getpid(), 0)), devices);
  return devices;
}

}  // namespace quarrow::platform
