// Helpers shared by the Linux file-system and usage-index code: reading a
// whole /proc file (base/file_io.h) and parsing the mount table.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "base/file_io.h"

namespace quarrow::platform::detail {

using quarrow::ReadWholeFile;  // base/file_io.h

struct MountEntry {
  dev_t device = 0;        // major:minor as the kernel reports it
  std::string mountPoint;  // octal escapes undone
  std::string fsType;
};

// The mounts of this process's namespace; empty when the table is unreadable.
std::vector<MountEntry> ReadMountTable();

}  // namespace quarrow::platform::detail
