// What a descriptor of another process refers to: its identity (statx
// through the /proc link) and its final path (the link text).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fd_scan.h"
#include "platform/linux/fd_name.h"

namespace quarrow::platform {

namespace {

constexpr unsigned kIdentityMask = STATX_TYPE | STATX_INO | STATX_NLINK | STATX_MNT_ID;

void CopyIdentity(const struct statx& sx, FileIdentity& out) {
  out.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  out.ino = sx.stx_ino;
  out.mode = sx.stx_mode;
  out.nlink = sx.stx_nlink;
  out.hasMountId = (sx.stx_mask & STATX_MNT_ID) != 0;
  out.mountId = out.hasMountId ? sx.stx_mnt_id : 0;
}

// statx of name below dir. AT_STATX_DONT_SYNC: type, inode, device and
// mount never change for an open object, so a network or FUSE file system
// need not be asked. A FUSE mount of another user refuses any requested
// field to root but still answers an empty request from its cache.
int StatAt(int dir, const char* name, int flags, FileIdentity& out) {
  struct statx sx {};
  if (statx(dir, name, flags | AT_STATX_DONT_SYNC, kIdentityMask, &sx) != 0) {
    const int err = errno;
    if (err != EACCES || statx(dir, name, flags | AT_STATX_DONT_SYNC, 0, &sx) != 0) return err;
  }
  CopyIdentity(sx, out);
  return 0;
}


}  // namespace

int FdDirectory::Stat(int fd, FileIdentity& out) const {
  if (dir_ < 0) return EBADF;
  char name[16];
  FdName(fd, name);
  return StatAt(dir_, name, 0, out);
}

int FdDirectory::ReadLink(int fd, std::string& out) const {
  out.clear();
  if (dir_ < 0) return EBADF;
  char name[16];
  FdName(fd, name);
  // The kernel spells out at most PATH_MAX - 1 bytes; a longer path fails
  // with ENAMETOOLONG instead of being cut.
  char buffer[4096];
  const ssize_t n = readlinkat(dir_, name, buffer, sizeof buffer);
  if (n < 0) return errno;
  if (static_cast<size_t>(n) >= sizeof buffer) return ENAMETOOLONG;
  out.assign(buffer, static_cast<size_t>(n));
  return 0;
}

int StatPath(const std::string& path, FileIdentity& out) {
  if (path.empty()) return ENOENT;
  return StatAt(AT_FDCWD, path.c_str(), 0, out);
}

}  // namespace quarrow::platform
