// The volume list: /proc/self/mountinfo plus the removable flag in /sys.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/linux/mountinfo.h"
#include "platform/mounts.h"

namespace quarrow::platform {

namespace {

bool ReadSmallFile(const std::string& path, std::string& text) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  text.clear();
  char buf[8192];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      text.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    close(fd);
    return n == 0;
  }
}

std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) return {};
  return resolved;
}

// Whether the block device behind source (or the disk its partition lies
// on) reports itself removable.
bool IsRemovableDevice(const std::string& source) {
  const std::string device = RealPath(source);
  const std::size_t slash = device.rfind('/');
  if (device.empty() || slash == std::string::npos) return false;
  const std::string name = device.substr(slash + 1);
  if (name.empty()) return false;
  std::string sysDir = RealPath("/sys/class/block/" + name);
  if (sysDir.empty()) return false;
  if (access((sysDir + "/partition").c_str(), F_OK) == 0) {
    const std::size_t up = sysDir.rfind('/');
    if (up == std::string::npos) return false;
    sysDir.resize(up);
  }
  std::string flag;
  return ReadSmallFile(sysDir + "/removable", flag) && !flag.empty() && flag[0] == '1';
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
    const bool removable = entry.source.rfind("/dev/", 0) == 0 && IsRemovableDevice(entry.source);
    byPoint[entry.mountPoint] = ClassifyVolume(entry.fsType, entry.source, removable);
  }

  std::vector<VolumeInfo> volumes;
  volumes.reserve(byPoint.size());
  for (auto& [point, kind] : byPoint) volumes.push_back({point, kind});
  return volumes;
}

}  // namespace quarrow::platform
