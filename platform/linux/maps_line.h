// One line of /proc/PID/maps: "start-end perms offset major:minor inode path".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quarrow::platform::detail {

struct MapLine {
  uint64_t start = 0;
  uint64_t end = 0;
  uint64_t dev = 0;  // makedev(major, minor)
  uint64_t ino = 0;
  std::string_view path;  // as the kernel wrote it: newlines as "\012", " (deleted)" kept
};

// Parses [p, end) (one line without its line feed); false for a line that
// does not have the fields up to the inode.
bool ParseMapLine(const char* p, const char* end, MapLine& out);

// The path of a mapping with the kernel's "\012" escapes undone.
std::string UnescapeMapPath(std::string_view path);

}  // namespace quarrow::platform::detail
