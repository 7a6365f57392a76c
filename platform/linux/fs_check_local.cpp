// The path check made in this process where it cannot hang (see
// platform/fs.h): the path stays on file systems the kernel answers for
// from memory or a local disk, never one a server answers for.
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/owned_fd.h"
#include "platform/fs.h"
#include "platform/linux/fs_check_answer.h"
#include "platform/linux/fs_check_local.h"
#include "platform/linux/mountinfo.h"

namespace quarrow::platform {

namespace detail {

bool AnswersWithoutServer(std::string_view fsType) {
  static constexpr std::string_view kTypes[] = {
      // Kept by the kernel in memory.
      "tmpfs", "ramfs", "proc", "sysfs", "devtmpfs", "devpts", "cgroup", "cgroup2", "mqueue",
      // Read from a local block device.
      "ext2", "ext3", "ext4", "xfs", "btrfs", "f2fs", "vfat", "exfat", "squashfs", "erofs", "iso9660"};
  for (const std::string_view type : kTypes) {
    if (type == fsType) return true;
  }
  return false;
}

bool IsDirectoryPrefix(std::string_view dir, std::string_view path) {
  if (dir == "/") return path.starts_with('/');
  return path.starts_with(dir) && (path.size() == dir.size() || path[dir.size()] == '/');
}

namespace {

// A text whose every component is a name: no ".", "..", or empty one (a
// trailing slash aside).
bool IsPlainPath(std::string_view path) {
  if (!path.starts_with('/')) return false;
  std::size_t start = 1;
  while (start < path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, end - start);
    if (part == "." || part == ".." || (part.empty() && end != path.size() - 1)) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

LocalWalk PlanLocalWalk(const std::vector<MountInfoLine>& mounts, std::string_view path) {
  LocalWalk walk;
  const MountInfoLine* deepest = nullptr;
  for (const auto& m : mounts) {
    if (IsDirectoryPrefix(m.mountPoint, path) && (deepest == nullptr || m.mountPoint.size() > deepest->mountPoint.size()))
      deepest = &m;
    if (m.fsType == "autofs") walk.followLinks = false;
  }
  if (deepest == nullptr) return walk;
  for (const auto& m : mounts) {
    if (IsDirectoryPrefix(m.mountPoint, deepest->mountPoint) && !AnswersWithoutServer(m.fsType)) return walk;
  }
  if (!walk.followLinks && !IsPlainPath(path)) return walk;
  walk.base = deepest->mountPoint;
  walk.allowed = true;
  return walk;
}

}  // namespace detail

namespace {

long OpenAt2(int dirFd, const char* path, uint64_t flags, uint64_t resolve) {
  open_how how{};
  how.flags = flags;
  how.resolve = resolve;
  return syscall(SYS_openat2, dirFd, path, &how, sizeof how);
}

// Failures a path walk that stayed inside one mount gives just as a plain
// open would; anything else (a crossing refused, a kernel or a sandbox
// without openat2) is left to the child.
bool PlainOpenFailsAlike(int error) {
  return error == ENOENT || error == ENOTDIR || error == EACCES || error == ELOOP || error == ENAMETOOLONG;
}

}  // namespace

bool CheckPathInProcess(const std::string& path, PathCheck& check, bool& isMountPoint) {
  const std::string spelled = PathForChildCheck(path, static_cast<uint32_t>(getpid()));
  if (!spelled.starts_with('/')) return false;
  std::vector<MountInfoLine> mounts;
  if (!ReadMountInfo(mounts)) return false;
  const detail::LocalWalk walk = detail::PlanLocalWalk(mounts, spelled);
  if (!walk.allowed) return false;
  // The rest must stay on the base's mount: the kernel refuses to cross into
  // another one (a mount below, ".." above its root, a link elsewhere) before
  // it looks anything up there. From the root the whole path is walked so,
  // which lets absolute links on the root's mount be followed.
  OwnedFd baseFd;
  std::string rest = spelled;
  if (walk.base != "/") {
    baseFd.reset(static_cast<int>(OpenAt2(AT_FDCWD, walk.base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, RESOLVE_NO_SYMLINKS)));
    if (!baseFd.valid()) return false;
    rest.erase(0, walk.base.size());
    while (rest.starts_with('/')) rest.erase(0, 1);
    if (rest.empty()) rest = ".";
  }
  const uint64_t resolve = RESOLVE_NO_XDEV | (walk.followLinks ? 0 : RESOLVE_NO_SYMLINKS);
  const OwnedFd object(
      static_cast<int>(OpenAt2(baseFd.valid() ? baseFd.get() : AT_FDCWD, rest.c_str(), O_PATH | O_CLOEXEC, resolve)));
  detail::CheckAnswer answer;
  std::string link;
  if (!object.valid()) {
    answer.error = errno;
    // With links refused, ELOOP only says that one was met.
    if (!PlainOpenFailsAlike(answer.error) || (answer.error == ELOOP && !walk.followLinks)) return false;
  } else {
    // Most names fit a page; only a longer one needs the full room.
    char small[4096];
    std::size_t length = detail::ExamineOpenedPath(object.get(), answer, small, sizeof small);
    if (answer.error == ENAMETOOLONG) {
      answer = detail::CheckAnswer{};
      const auto large = std::make_unique_for_overwrite<char[]>(detail::kCheckLinkCapacity);
      length = detail::ExamineOpenedPath(object.get(), answer, large.get(), detail::kCheckLinkCapacity);
      link.assign(large.get(), answer.error == 0 ? length : 0);
    } else {
      link.assign(small, answer.error == 0 ? length : 0);
    }
  }
  check = detail::PathCheckFromAnswer(answer, link);
  isMountPoint = check.canonical == "/";
  for (const auto& m : mounts) isMountPoint = isMountPoint || m.mountPoint == check.canonical;
  return true;
}

}  // namespace quarrow::platform
