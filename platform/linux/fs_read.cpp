/*
 * Turns the parsed mount lines into device, mount point and type entries; the read's own result is
 * dropped, so callers get just the list.
 */
#include "platform/linux/fs_read.h"

#include "platform/linux/mountinfo.h"

namespace quarrow::platform::detail {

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
