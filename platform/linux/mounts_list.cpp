// The volume list: /proc/self/mountinfo plus what /sys tells about the
// block device behind each mount.
//
// A mount's source is whatever text its mounter chose, so it is never
// walked as a path: a name like "/dev/../home/u/hung/x" would lead into a
// mount whose server stopped answering. The device is found by number in
// /sys, and a name is looked up only inside the /dev mount itself.
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <string>

#include "platform/linux/fs_read.h"
#include "platform/linux/mountinfo.h"
#include "base/owned_fd.h"
#include "platform/mounts.h"

namespace quarrow::platform {

namespace {

// The block device that the node named below /dev stands for. The lookup
// may neither leave /dev (no "..", no absolute link) nor enter another
// mount (/dev/shm and the like, where any user may place a link).
std::optional<dev_t> DeviceNodeBelowDev(const std::string& relative) {
  const OwnedFd dev(open("/dev", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!dev.valid()) return std::nullopt;
  open_how how{};
  how.flags = O_PATH | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_XDEV | RESOLVE_NO_MAGICLINKS;
  const OwnedFd node(static_cast<int>(syscall(SYS_openat2, dev.get(), relative.c_str(), &how, sizeof how)));
  struct stat st {};
  if (!node.valid() || fstat(node.get(), &st) != 0 || !S_ISBLK(st.st_mode)) return std::nullopt;
  return st.st_rdev;
}

// The block device a mount lies on: the number mountinfo reports, or, for
// a file system that reports an anonymous one (btrfs), the node its source
// names under /dev.
std::optional<dev_t> BlockDeviceOf(const MountInfoLine& entry) {
  if (major(entry.device) != 0) return static_cast<dev_t>(entry.device);
  constexpr std::string_view kDev = "/dev/";
  if (entry.source.compare(0, kDev.size(), kDev) != 0) return std::nullopt;
  return DeviceNodeBelowDev(entry.source.substr(kDev.size()));
}

struct BlockDevice {
  std::string name;  // the kernel's name of the node ("sdb1")
  bool removable = false;
};

// What /sys/dev/block/MAJ:MIN tells about a device; nothing for a number
// that is no block device (the anonymous ones of tmpfs, FUSE, NFS).
std::optional<BlockDevice> DescribeBlockDevice(dev_t device) {
  const std::string sys = "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
  std::string uevent;
  if (detail::ReadWholeFile(AT_FDCWD, (sys + "/uevent").c_str(), uevent) != 0) return std::nullopt;
  BlockDevice found;
  found.name = DeviceNameFromUevent(uevent);
  // A partition's removable flag is its disk's: the folder above it.
  const bool partition = access((sys + "/partition").c_str(), F_OK) == 0;
  std::string flag;
  found.removable = detail::ReadWholeFile(AT_FDCWD, (sys + (partition ? "/../removable" : "/removable")).c_str(), flag) == 0 &&
                    !flag.empty() && flag[0] == '1';
  return found;
}

}  // namespace

std::vector<VolumeInfo> ListVolumes() {
  std::vector<MountInfoLine> lines;
  if (!ReadMountInfo(lines)) return {};

  // A later mount on the same point hides the earlier one: keep the last.
  std::map<std::string, VolumeKind> byPoint;
  for (const MountInfoLine& entry : lines) {
    if (!IsUserVolume(entry.fsType, entry.mountPoint)) {
      byPoint.erase(entry.mountPoint);
      continue;
    }
    std::optional<BlockDevice> device;
    if (const std::optional<dev_t> number = BlockDeviceOf(entry)) device = DescribeBlockDevice(*number);
    // The kernel's name of the device says more than the mounter's text.
    const std::string source = device && !device->name.empty() ? "/dev/" + device->name : entry.source;
    byPoint[entry.mountPoint] = ClassifyVolume(entry.fsType, source, device && device->removable);
  }

  std::vector<VolumeInfo> volumes;
  volumes.reserve(byPoint.size());
  for (auto& [point, kind] : byPoint) volumes.push_back({point, kind});
  return volumes;
}

}  // namespace quarrow::platform
