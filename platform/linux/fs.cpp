#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/errno_map.h"
#include "platform/linux/fs_read.h"

namespace quarrow::platform {

bool CurrentDirectory(std::string& out, int& error) {
  out.clear();
  error = 0;
  // getcwd with a null buffer allocates as much as the path needs.
  std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
  if (!cwd) {
    error = MapErrno(errno);
    return false;
  }
  out = cwd.get();
  // A directory that was removed, or one outside this process's root, is
  // reported with a prefix; it cannot be the base of a path.
  if (out.empty() || out[0] != '/') {
    error = MapErrno(ENOENT);
    return false;
  }
  return true;
}

PathAttributes ReadPathAttributes(const std::string& path) {
  PathAttributes attrs;
  struct statx sx {};
  if (statx(AT_FDCWD, path.c_str(), AT_STATX_DONT_SYNC, STATX_TYPE, &sx) != 0) {
    attrs.error = MapErrno(errno);
    return attrs;
  }
  attrs.isDirectory = S_ISDIR(sx.stx_mode);
  return attrs;
}

bool CanonicalPath(const std::string& path, std::string& out, int& error) {
  out.clear();
  error = 0;
  std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
  if (!real) {
    error = MapErrno(errno);
    return false;
  }
  out = real.get();
  return true;
}

bool IsMountPoint(const std::string& path) {
  if (path == "/") return true;
  for (const auto& m : detail::ReadMountTable()) {
    if (m.mountPoint == path) return true;
  }
  return false;
}

int ListDirectory(const std::string& dir, const std::function<bool(const DirectoryEntry&)>& visit) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return MapErrno(errno);
  DIR* listing = fdopendir(fd);
  if (listing == nullptr) {
    const int err = errno;
    close(fd);
    return MapErrno(err);
  }
  for (;;) {
    errno = 0;
    const dirent* e = readdir(listing);
    if (e == nullptr) break;  // the end, or an entry that vanished: keep what was listed
    const std::string_view name(e->d_name);
    if (name == "." || name == "..") continue;
    DirectoryEntry entry;
    entry.name = name;
    if (e->d_type == DT_DIR) {
      entry.isDirectory = true;
    } else if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
      struct statx sx {};
      if (statx(dirfd(listing), e->d_name, AT_STATX_DONT_SYNC, STATX_TYPE, &sx) == 0) {
        entry.isDirectory = S_ISDIR(sx.stx_mode);
      }
    }
    if (!visit(entry)) break;
  }
  closedir(listing);
  return 0;
}

}  // namespace quarrow::platform
