/*
 * Handles Windows paths purely as text, without asking the file system. Both slashes count as
 * separators on input, and normalized text uses only backslashes.
 */
#include "platform/path_rules.h"

namespace quarrow::platform {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Folds ASCII letters only, which is enough for the UNC prefix.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char a = text[i];
    char b = prefix[i];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
    if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
    if (a != b) return false;
  }
  return true;
}

}  // namespace

bool IsFullPath(std::string_view) { return true; }

// A path ending in a separator gives an empty name.
std::string_view FileNamePart(std::string_view path) {
  const auto separator = path.find_last_of("\\/");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

std::string NormalizePathText(std::string_view path) {
  std::string out;
  if (StartsWithIgnoringCase(path, "\\\\?\\UNC\\")) {
    out = "\\\\" + std::string(path.substr(8));
  } else if (path.starts_with("\\\\?\\")) {
    out = std::string(path.substr(4));
  } else {
    out = std::string(path);
  }
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  while (out.size() > 3 && IsSeparator(out.back())) out.pop_back();
  // C: alone would mean the current directory on that drive, so the root's separator is added.
  if (out.size() == 2 && out[1] == ':') out += '\\';
  return out;
}

}  // namespace quarrow::platform
