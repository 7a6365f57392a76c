/*
 * Compares paths purely as text, without asking the file system.
 */
#include "platform/path_compare.h"

namespace quarrow::platform {

bool PathIsAtOrBelow(std::string_view path, std::string_view dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.remove_suffix(1);
  if (dir.empty()) return false;
  if (dir == "/") return !path.empty() && path.front() == '/';
  if (path.size() < dir.size() || path.compare(0, dir.size(), dir) != 0) return false;
  // A match must end at a separator: "/data/x" is below "/data", "/data2" is not.
  return path.size() == dir.size() || path[dir.size()] == '/';
}

}  // namespace quarrow::platform
