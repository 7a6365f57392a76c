/*
 * Decides from the text alone whether a path is a directory or lies below it. The leading UTF-16
 * units are compared without regard to case, then the match must end at a separator.
 */
#include <windows.h>

#include <string>

#include "base/text_utf16.h"
#include "platform/path_compare.h"

namespace quarrow::platform {

namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

}  // namespace

bool PathIsAtOrBelow(std::string_view path, std::string_view dir) {
  const std::u16string below = text::ToUtf16(path);
  std::u16string above = text::ToUtf16(dir);
  // A root ("C:\", "\") keeps its separator; any other loses a trailing one.
  while (above.size() > 3 && IsSeparator(above.back())) above.pop_back();
  if (above.empty() || below.size() < above.size()) return false;
  const int units = static_cast<int>(above.size());
  if (CompareStringOrdinal(reinterpret_cast<const wchar_t*>(below.data()), units,
                           reinterpret_cast<const wchar_t*>(above.data()), units, TRUE) != CSTR_EQUAL)
    return false;
  return below.size() == above.size() || IsSeparator(above.back()) || IsSeparator(below[above.size()]);
}

}  // namespace quarrow::platform
