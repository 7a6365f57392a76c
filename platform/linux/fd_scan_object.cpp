// What a descriptor of another process refers to: its identity (statx
// through the /proc link) and its final path (the link text).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstring>

#include "platform/fd_scan.h"
#include "platform/linux/fd_name.h"
#include "platform/linux/fs_read.h"
#include "platform/linux/maps_line.h"

namespace quarrow::platform {

namespace {

constexpr unsigned kIdentityMask = STATX_TYPE | STATX_INO | STATX_NLINK | STATX_MNT_ID;
constexpr std::size_t kLinkCapacity = 4096;

void CopyIdentity(const struct statx& sx, FileIdentity& out) {
  out.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  out.ino = sx.stx_ino;
  out.mode = sx.stx_mode;
  out.nlink = sx.stx_nlink;
  out.hasMountId = (sx.stx_mask & STATX_MNT_ID) != 0;
  out.mountId = out.hasMountId ? sx.stx_mnt_id : 0;
  out.rdev = makedev(sx.stx_rdev_major, sx.stx_rdev_minor);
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

// The link text of name below dir; the kernel spells out at most
// PATH_MAX - 1 bytes, a longer path fails with ENAMETOOLONG instead of
// being cut.
int ReadLinkAt(int dir, const char* name, std::string& out) {
  out.clear();
  if (dir < 0) return EBADF;
  char buffer[kLinkCapacity];
  const ssize_t n = readlinkat(dir, name, buffer, sizeof buffer);
  if (n < 0) return errno;
  if (static_cast<size_t>(n) >= sizeof buffer) return ENAMETOOLONG;
  out.assign(buffer, static_cast<size_t>(n));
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
  char name[16];
  FdName(fd, name);
  return ReadLinkAt(dir_, name, out);
}

ProcessDirectory::~ProcessDirectory() {
  if (dir_ >= 0) close(dir_);
}

ProcessDirectory::ProcessDirectory(ProcessDirectory&& other) noexcept : dir_(other.dir_) { other.dir_ = -1; }

ProcessDirectory& ProcessDirectory::operator=(ProcessDirectory&& other) noexcept {
  if (this != &other) {
    if (dir_ >= 0) close(dir_);
    dir_ = other.dir_;
    other.dir_ = -1;
  }
  return *this;
}

ProcessDirectory ProcessDirectory::Open(uint32_t pid, int* error) {
  ProcessDirectory result;
  char name[32] = "/proc/";
  *std::to_chars(name + 6, name + sizeof name - 1, pid).ptr = '\0';
  result.dir_ = open(name, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (error) *error = result.dir_ < 0 ? errno : 0;
  return result;
}

int ProcessDirectory::StatLink(const char* name, FileIdentity& out) const {
  if (dir_ < 0) return EBADF;
  return StatAt(dir_, name, 0, out);
}

int ProcessDirectory::ReadLink(const char* name, std::string& out) const { return ReadLinkAt(dir_, name, out); }

int ProcessDirectory::ReadMappings(std::vector<MappedFile>& out) const {
  out.clear();
  if (dir_ < 0) return EBADF;
  std::string maps;
  if (const int err = detail::ReadWholeFile(dir_, "maps", maps); err != 0) return err;
  detail::ForEachMapLine(maps, [&](const detail::MapLine& line) {
    if (line.ino == 0 || line.path.empty()) return;
    const auto seen = std::find_if(out.begin(), out.end(), [&](const MappedFile& m) {
      return m.dev == line.dev && m.ino == line.ino;
    });
    if (seen != out.end()) seen->executable = seen->executable || line.executable;
    else out.push_back(MappedFile{line.dev, line.ino, detail::UnescapeMapPath(line.path), line.executable});
  });
  return 0;
}

int StatPath(const std::string& path, FileIdentity& out) {
  if (path.empty()) return ENOENT;
  return StatAt(AT_FDCWD, path.c_str(), 0, out);
}

}  // namespace quarrow::platform
