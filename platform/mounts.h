// The mount points of this process's mount namespace, for the volume list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarrow::platform {

// One line of /proc/self/mountinfo, with its escapes (\040 and the like)
// decoded. The one parser (platform/linux/mountinfo.cpp) serves the volume
// list, the handle view and path resolution.
struct MountInfoLine {
  int mountId = 0;
  int parentId = 0;
  uint64_t device = 0;     // makedev(major, minor) as the kernel reports it
  std::string root;        // the part of the source file system mounted here
  std::string mountPoint;
  std::string options;     // per-mount options (rw, nosuid, ...)
  std::string fsType;
  std::string source;
};

enum class VolumeKind { Removable, LocalDisk, Network, Optical, RamDisk, Other };

struct VolumeInfo {
  std::string mountPoint;
  VolumeKind kind = VolumeKind::Other;
};

// The mount points without pseudo file systems, each once, sorted by path.
std::vector<VolumeInfo> ListVolumes();

// Pure helpers of ListVolumes, exposed for tests.

// Decodes the octal escapes (\ooo) that mountinfo uses for blanks, tabs,
// newlines and backslashes; anything else is kept as it stands.
std::string DecodeMountField(std::string_view field);

// Malformed lines are skipped.
std::vector<MountInfoLine> ParseMountInfo(std::string_view text);

// proc, sysfs, cgroup, devpts and the other kernel interfaces that hold no
// user files.
bool IsPseudoFileSystem(std::string_view fsType);

// Whether a user would call this mount a volume: not a pseudo file system,
// not a stacked container layer (overlay anywhere but "/"), and not kernel
// or device plumbing below /proc, /sys or /dev (the tmpfs that holds the
// cgroup hierarchies, /dev/shm).
bool IsUserVolume(std::string_view fsType, std::string_view mountPoint);

// The DEVNAME value of a /sys block device's uevent text ("sdb1",
// "mapper/x"), or empty.
std::string DeviceNameFromUevent(std::string_view uevent);

// The kind of a mount from its type and source; removableDevice says whether
// the source's block device reports itself removable.
VolumeKind ClassifyVolume(std::string_view fsType, std::string_view source, bool removableDevice);

}  // namespace quarrow::platform
