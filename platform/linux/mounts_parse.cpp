// Classifying mounts for the volume list: pure logic.
#include <algorithm>

#include "platform/mounts.h"

namespace quarrow::platform {

namespace {

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Matches whole names only: "nfs" in a list does not cover "nfs4".
bool IsOneOf(std::string_view value, std::initializer_list<std::string_view> list) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

bool IsPseudoFileSystem(std::string_view fsType) {
  return IsOneOf(fsType, {"proc",       "sysfs",         "devtmpfs",    "devpts",     "cgroup",     "cgroup2",
                          "securityfs", "debugfs",       "tracefs",     "pstore",     "bpf",        "mqueue",
                          "hugetlbfs",  "configfs",      "fusectl",     "binfmt_misc", "autofs",    "efivarfs",
                          "nsfs",       "rpc_pipefs",    "selinuxfs",   "nfsd",       "sockfs",     "pipefs",
                          "fuse.gvfsd-fuse", "fuse.portal", "fuse.lxcfs"});
}

// tmpfs is not among the pseudo file systems, so one mounted on /tmp passes here and becomes a
// RamDisk in ClassifyVolume. An overlay counts only as the root.
bool IsUserVolume(std::string_view fsType, std::string_view mountPoint) {
  if (IsPseudoFileSystem(fsType)) return false;
  if (fsType == "overlay" && mountPoint != "/") return false;
  for (const std::string_view system : {"/proc", "/sys", "/dev"}) {
    // The byte after the prefix must end the name: "/dev" and "/dev/shm" are dropped, "/devices"
    // is kept.
    if (StartsWith(mountPoint, system) && (mountPoint.size() == system.size() || mountPoint[system.size()] == '/')) {
      return false;
    }
  }
  return true;
}

// The key must open a line; the first match wins, so "DEVNAME=sdb1" gives "sdb1". Without one the
// result is empty, and ListVolumes falls back to the mount's own source.
std::string DeviceNameFromUevent(std::string_view uevent) {
  constexpr std::string_view kKey = "DEVNAME=";
  for (std::size_t pos = 0; pos < uevent.size();) {
    std::size_t end = uevent.find('\n', pos);
    if (end == std::string_view::npos) end = uevent.size();
    const std::string_view line = uevent.substr(pos, end - pos);
    if (StartsWith(line, kKey)) return std::string(line.substr(kKey.size()));
    pos = end + 1;
  }
  return {};
}

// The order of the tests decides: an iso9660 image on /dev/loop0 is Optical and ext4 on /dev/zram0
// a RamDisk, though both sources would also pass the general "/dev/" test below.
VolumeKind ClassifyVolume(std::string_view fsType, std::string_view source, bool removableDevice) {
  if (IsOneOf(fsType, {"iso9660", "udf"}) || StartsWith(source, "/dev/sr")) return VolumeKind::Optical;
  if (IsOneOf(fsType, {"tmpfs", "ramfs"}) || StartsWith(source, "/dev/zram") || StartsWith(source, "/dev/ram")) {
    return VolumeKind::RamDisk;
  }
  if (IsOneOf(fsType, {"nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "9p", "ceph", "glusterfs",
                       "lustre", "davfs", "fuse.sshfs", "sshfs", "fuse.glusterfs", "fuse.rclone", "fuse.s3fs"})) {
    return VolumeKind::Network;
  }
  // The only place where removableDevice counts.
  if (StartsWith(source, "/dev/")) return removableDevice ? VolumeKind::Removable : VolumeKind::LocalDisk;
  // Reached when the source is no /dev path, as with a ZFS pool name; the type alone then tells
  // that it is a disk.
  if (IsOneOf(fsType, {"ext2", "ext3", "ext4", "xfs", "btrfs", "vfat", "exfat", "ntfs", "ntfs3", "f2fs", "jfs",
                       "reiserfs", "zfs", "fuseblk"})) {
    return VolumeKind::LocalDisk;
  }
  return VolumeKind::Other;
}

}  // namespace quarrow::platform
