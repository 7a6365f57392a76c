// One line of /proc/PID/maps: "start-end perms offset major:minor inode path".
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace quarrow::platform::detail {

struct MapLine {
  uint64_t start = 0;
  uint64_t end = 0;
  uint64_t dev = 0;  // makedev(major, minor)
  uint64_t ino = 0;
  bool executable = false;  // the "x" of the permissions
  std::string_view path;  // as the kernel wrote it: newlines as "\012", " (deleted)" kept
};

// Parses [p, end) (one line without its line feed); false for a line that
// does not have the fields up to the inode.
bool ParseMapLine(const char* p, const char* end, MapLine& out);

// Calls visit(line) for each line of a maps text that parses.
template <typename Visit>
void ForEachMapLine(std::string_view text, Visit&& visit) {
  const char* p = text.data();
  const char* const stop = p + text.size();
  while (p < stop) {
    const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(stop - p)));
    if (eol == nullptr) eol = stop;
    MapLine line;
    if (ParseMapLine(p, eol, line)) visit(line);
    p = eol + 1;
  }
}

// The path of a mapping with the kernel's "\012" escapes undone.
std::string UnescapeMapPath(std::string_view path);

}  // namespace quarrow::platform::detail
