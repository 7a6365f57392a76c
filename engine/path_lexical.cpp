#include "engine/path_lexical.h"

#include <vector>

namespace quarrow {

namespace {

bool IsTrimmed(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

void AppendComponents(std::string_view path, std::vector<std::string_view>& parts) {
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(pos, end - pos);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    pos = end + 1;
  }
}

}  // namespace

std::string_view TrimQueryInput(std::string_view input) {
  while (!input.empty() && IsTrimmed(input.front())) input.remove_prefix(1);
  while (!input.empty() && IsTrimmed(input.back())) input.remove_suffix(1);
  if (input.size() >= 2 && input.front() == '"' && input.back() == '"') {
    input.remove_prefix(1);
    input.remove_suffix(1);
  }
  return input;
}

std::string LexicalAbsolutePath(std::string_view cwd, std::string_view path) {
  std::vector<std::string_view> parts;
  if (path.empty() || path.front() != '/') AppendComponents(cwd, parts);
  AppendComponents(path, parts);
  std::string out;
  for (const auto part : parts) {
    out.push_back('/');
    out.append(part);
  }
  if (out.empty()) out.push_back('/');
  return out;
}

}  // namespace quarrow
