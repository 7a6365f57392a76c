// Listing processes and the descriptor numbers of one process.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <cstddef>
#include <string>

#include "platform/fd_scan.h"
#include "platform/linux/dir_entries.h"

namespace quarrow::platform {

using detail::ForEachEntry;
using detail::ParseEntryNumber;

uint32_t CurrentProcessId() { return static_cast<uint32_t>(getpid()); }

// On failure pids keeps what was listed before the error, and errno holds the reason.
bool ListProcessIds(std::vector<uint32_t>& pids) {
  pids.clear();
  const int dir = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  const int err = ForEachEntry(dir, [&](const char* name) {
    uint64_t pid = 0;
    // Names such as "self" or "meminfo" are not all digits and drop out here.
    if (ParseEntryNumber(name, 0xFFFFFFFFu, pid)) pids.push_back(static_cast<uint32_t>(pid));
  });
  close(dir);
  // Set after close, which may itself change errno.
  errno = err;
  return err == 0;
}

FdDirectory::~FdDirectory() {
  if (dir_ >= 0) close(dir_);
  if (infoDir_ >= 0) close(infoDir_);
}

FdDirectory::FdDirectory(FdDirectory&& other) noexcept
    : dir_(other.dir_), infoDir_(other.infoDir_), pid_(other.pid_) {
  // -1 means nothing is held, so the destructor of the moved-from object does not close
  // descriptors that now belong to this one.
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
  char path[32] = "/proc/";  // no allocation per process
  // The longest pid has 10 digits: 6 + 10 + 4 for "/fd" and its NUL makes 20 of the 32 bytes.
  char* end = std::to_chars(path + 6, path + sizeof path - 4, pid).ptr;
  std::memcpy(end, "/fd", 4);
  result.dir_ = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Kept for ReadFlags, which opens the process's fdinfo directory only when first needed.
  result.pid_ = pid;
  if (error) *error = result.dir_ < 0 ? errno : 0;
  return result;
}

int FdDirectory::List(std::vector<int>& fds) const {
  fds.clear();
  if (dir_ < 0) return EBADF;
  // ForEachEntry starts by rewinding dir_, so List can be called again on the same object; "." and
  // ".." fail the digit test.
  return ForEachEntry(dir_, [&](const char* name) {
    uint64_t fd = 0;
    if (ParseEntryNumber(name, 0x7FFFFFFF, fd)) fds.push_back(static_cast<int>(fd));
  });
}

}  // namespace quarrow::platform
