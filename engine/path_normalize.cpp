/*
 * Normalizes path text by the platform's rules and cuts it to capacity - 1 UTF-16 units.
 */
#include "engine/query_run.h"
#include "base/text_utf16.h"
#include "platform/path_rules.h"

namespace quarrow {

std::string NormalizePath(std::string_view path, std::size_t capacity) {
  if (capacity < 3) return {};
  return text::CutUtf16(platform::NormalizePathText(path), capacity - 1);
}

}  // namespace quarrow
