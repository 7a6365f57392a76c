// The mount table of this process, and the devices of the kernel's
// internal file systems (pipes, sockets, anonymous inodes, pidfds).
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

#include "platform/fd_scan.h"
#include "platform/linux/mountinfo.h"

namespace quarrow::platform {

namespace {

// Takes ownership of fd and closes it. A negative fd, from a call that failed to create its
// object, is skipped, so callers need not check.
void AddDeviceOf(int fd, std::vector<uint64_t>& devices) {
  if (fd < 0) return;
  struct stat st {};
  // Different kinds of object can share one device, so a device already listed is not added again.
  if (fstat(fd, &st) == 0 && std::find(devices.begin(), devices.end(), st.st_dev) == devices.end())
    devices.push_back(st.st_dev);
  close(fd);
}

}  // namespace

bool ReadMounts(std::vector<MountEntry>& mounts) {
  // Emptied before the read, so a failure leaves no entries of an earlier call.
  mounts.clear();
  std::vector<MountInfoLine> lines;
  if (!ReadMountInfo(lines)) return false;
  mounts.reserve(lines.size());
  for (MountInfoLine& line : lines) {
    mounts.push_back(MountEntry{static_cast<uint64_t>(line.mountId), line.device, std::move(line.mountPoint)});
  }
  return true;
}

// Creates one sample object of each kind and asks fstat for its device; a kind that cannot be
// created is left out without an error.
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
