// Path and URI text for the desktop shell calls: pure logic.
#include "platform/shell.h"

namespace quarrow::platform {

std::string AbsolutePath(std::string_view path, std::string_view cwd) {
  if (!path.empty() && path.front() == '/') return std::string(path);
  std::string out(cwd);
  // "/" and "a" give "/a", not "//a"; "." and ".." are left as they are.
  if (out.empty() || out.back() != '/') out += '/';
  out += path;
  return out;
}

std::string FileUriFromPath(std::string_view absolutePath) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const char ch : absolutePath) {
    // Unsigned, because a negative char would index kHex out of range below.
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      uri += ch;
    } else {
      uri += '%';
      // High half first: a space (0x20) becomes "%20".
      uri += kHex[c >> 4];
      uri += kHex[c & 0xF];
    }
  }
  return uri;
}

std::string ParentFolder(std::string_view absolutePath) {
  std::string_view p = absolutePath;
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  const std::size_t slash = p.rfind('/');
  // No slash, or only the leading one as in "/a": the parent is the root. For "/a//b/" the last
  // slash is at 3, which leaves "/a/", trimmed to "/a".
  if (slash == std::string_view::npos || slash == 0) return "/";
  std::string_view parent = p.substr(0, slash);
  while (parent.size() > 1 && parent.back() == '/') parent.remove_suffix(1);
  return std::string(parent);
}

}  // namespace quarrow::platform
