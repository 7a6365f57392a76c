// The path check made in this process where it cannot hang (see
// platform/fs.h): the path stays on file systems the kernel answers for
// from memory or a local disk, never one a server answers for.
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/owned_fd.h"
#include "platform/fs.h"
#include "platform/linux/fs_check_answer.h"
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
  // The walk starts at the deepest mount point the text names; every mount
  // on the way there must be safe to look into.
  std::string_view base;
  for (const auto& m : mounts) {
    if (m.mountPoint.size() > base.size() && detail::IsDirectoryPrefix(m.mountPoint, spelled)) base = m.mountPoint;
  }
  if (base.empty()) return false;
  for (const auto& m : mounts) {
    if (detail::IsDirectoryPrefix(m.mountPoint, base) && !detail::AnswersWithoutServer(m.fsType)) return false;
  }
  // The rest must stay on the base's mount: the kernel refuses to cross into
  // another one (a mount below, ".." above its root, a link elsewhere) before
  // it looks anything up there. From the root the whole path is walked so,
  // which lets absolute links on the root's mount be followed.
  OwnedFd baseFd;
  std::string rest = spelled;
  if (base != "/") {
    baseFd.reset(static_cast<int>(
        OpenAt2(AT_FDCWD, std::string(base).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, RESOLVE_NO_SYMLINKS)));
    if (!baseFd.valid()) return false;
    rest.erase(0, base.size());
    while (rest.starts_with('/')) rest.erase(0, 1);
    if (rest.empty()) rest = ".";
  }
  const OwnedFd object(static_cast<int>(OpenAt2(baseFd.valid() ? baseFd.get() : AT_FDCWD, rest.c_str(),
                                                O_PATH | O_CLOEXEC, RESOLVE_NO_XDEV)));
  detail::CheckAnswer answer;
  std::string link;
  if (!object.valid()) {
    answer.error = errno;
    if (!PlainOpenFailsAlike(answer.error)) return false;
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
