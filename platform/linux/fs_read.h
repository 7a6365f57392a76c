// Helpers shared by the Linux file-system and usage-index code: reading a
// whole /proc file and parsing the mount table.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace quarrow::platform::detail {

// Reads the whole file at path relative to dirFd (AT_FDCWD for an absolute
// path) into out; returns 0 or errno.
int ReadWholeFile(int dirFd, const char* path, std::string& out);

struct MountEntry {
  dev_t device = 0;        // major:minor as the kernel reports it
  std::string mountPoint;  // octal escapes undone
  std::string fsType;
};

// The mounts of this process's namespace; empty when the table is unreadable.
std::vector<MountEntry> ReadMountTable();

}  // namespace quarrow::platform::detail
