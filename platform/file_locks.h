// Advisory locks the kernel keeps on files (/proc/locks), and the locks one
// descriptor of a process holds (the "lock:" lines of its fdinfo).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quarrow::platform {

enum class FileLockKind : uint8_t { kFlock, kPosix, kOfd };

struct FileLock {
  FileLockKind kind = FileLockKind::kPosix;
  bool write = false;
  bool waiting = false;   // blocked behind another lock ("->"), not held
  int64_t pid = 0;        // -1 where the kernel names no process (OFD locks)
  uint64_t dev = 0;       // makedev(major, minor)
  uint64_t ino = 0;
  uint64_t start = 0;
  std::optional<uint64_t> end;  // last byte; none means to the end of the file
  bool operator==(const FileLock&) const = default;
};

// One line as the kernel writes it in /proc/locks, or after "lock:\t" in
// fdinfo: "1: POSIX  ADVISORY  WRITE 123 08:01:456 0 EOF", a waiter with
// "-> " before the kind. false for a line that is not a FLOCK, POSIX or
// OFDLCK lock (leases, delegations) or does not parse.
bool ParseFileLockLine(std::string_view line, FileLock& out);

// Every FLOCK, POSIX and OFD lock of /proc/locks, waiters included.
// Returns 0 or errno.
int ReadFileLocks(std::vector<FileLock>& out);

// The locks descriptor fd of pid holds (its fdinfo "lock:" lines). Returns
// 0 or errno.
int ReadDescriptorLocks(uint32_t pid, int fd, std::vector<FileLock>& out);

}  // namespace quarrow::platform
