#include "platform/path_rules.h"

namespace quarrow::platform {

bool IsFullPath(std::string_view path) { return !path.empty() && path.front() == '/'; }

// Only '/' separates names: a backslash is an ordinary character in a
// Linux file name.
std::string_view FileNamePart(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string NormalizePathText(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (const char c : path) {
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

}  // namespace quarrow::platform
