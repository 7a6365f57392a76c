// Raw listing of /proc directories (process ids, descriptor numbers):
// getdents64 into a stack buffer, without the allocation and locking of
// opendir/readdir, since a scan lists hundreds of them.
#pragma once

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace quarrow::platform::detail {

// Parses an entry name made of digits only; false for anything else or a
// value above limit.
inline bool ParseEntryNumber(const char* name, uint64_t limit, uint64_t& value) {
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

}  // namespace quarrow::platform::detail
