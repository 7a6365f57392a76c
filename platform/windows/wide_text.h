// The Windows API's UTF-16 text and its error numbers, as the rest of the
// program sees them.
#pragma once

#include <string>
#include <string_view>

namespace quarrow::platform::win {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

// A Windows error as the errno value the platform headers promise where
// they say "errno"; codes with no errno counterpart stay as they are
// unless they would read as one.
int ErrnoFromWin32(unsigned long error);

// The long-path form: "\\?\" in front, "\\?\UNC\" for a share, a path
// that already has it unchanged.
std::wstring ToLongPath(std::wstring_view path);

}  // namespace quarrow::platform::win
