#include "engine/query_run.h"
#include "base/text_utf16.h"

namespace quarrow {

std::string NormalizePath(std::string_view path, std::size_t capacity) {
  if (capacity < 3) return {};
  std::string out;
  out.reserve(path.size());
  for (const char c : path) {
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return text::CutUtf16(out, capacity - 1);
}

}  // namespace quarrow
