// Listing processes and the descriptor numbers of one process.
#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>

#include "platform/fd_scan.h"

namespace quarrow::platform {

namespace {

// Parses a /proc entry name made of digits only; false for anything else.
bool ParseNumber(const char* name, uint64_t limit, uint64_t& value) {
  if (*name == '\0') return false;
  uint64_t v = 0;
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + static_cast<uint64_t>(*p - '0');
    if (v > limit) return false;
  }
  value = v;
  return true;
}

// Calls visit(name) for each entry of the open directory dir, reading it
// from its start. Returns 0 or errno.
template <typename Visit>
int ForEachEntry(int dir, Visit&& visit) {
  if (lseek(dir, 0, SEEK_SET) < 0) return errno;
  alignas(8) char buffer[16384];
  for (;;) {
    const long n = syscall(SYS_getdents64, dir, buffer, sizeof buffer);
    if (n < 0) return errno;
    if (n == 0) return 0;
    for (long offset = 0; offset < n;) {
      // linux_dirent64: ino (8), off (8), reclen (2), type (1), name.
      unsigned short reclen = 0;
      __builtin_memcpy(&reclen, buffer + offset + 16, sizeof reclen);
      visit(buffer + offset + 19);
      offset += reclen;
    }
  }
}

}  // namespace

uint32_t CurrentProcessId() { return static_cast<uint32_t>(getpid()); }

bool ListProcessIds(std::vector<uint32_t>& pids) {
  pids.clear();
  const int dir = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  const int err = ForEachEntry(dir, [&](const char* name) {
    uint64_t pid = 0;
    if (ParseNumber(name, 0xFFFFFFFFu, pid)) pids.push_back(static_cast<uint32_t>(pid));
  });
  close(dir);
  return err == 0;
}

FdDirectory::~FdDirectory() {
  if (dir_ >= 0) close(dir_);
  if (infoDir_ >= 0) close(infoDir_);
}

FdDirectory::FdDirectory(FdDirectory&& other) noexcept
    : dir_(other.dir_), infoDir_(other.infoDir_), pid_(other.pid_) {
  other.dir_ = -1;
  other.infoDir_ = -1;
}

FdDirectory& FdDirectory::operator=(FdDirectory&& other) noexcept {
  if (this != &other) {
    if (dir_ >= 0) close(dir_);
    if (infoDir_ >= 0) close(infoDir_);
    dir_ = other.dir_;
    infoDir_ = other.infoDir_;
    pid_ = other.pid_;
    other.dir_ = -1;
    other.infoDir_ = -1;
  }
  return *this;
}

FdDirectory FdDirectory::Open(uint32_t pid, int* error) {
  FdDirectory result;
  const std::string path = "/proc/" + std::to_string(pid) + "/fd";
  result.dir_ = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  result.pid_ = pid;
  if (error) *error = result.dir_ < 0 ? errno : 0;
  return result;
}

int FdDirectory::List(std::vector<int>& fds) const {
  fds.clear();
  if (dir_ < 0) return EBADF;
  return ForEachEntry(dir_, [&](const char* name) {
    uint64_t fd = 0;
    if (ParseNumber(name, 0x7FFFFFFF, fd)) fds.push_back(static_cast<int>(fd));
  });
}

}  // namespace quarrow::platform
