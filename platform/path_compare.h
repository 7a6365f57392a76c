// Whether one path lies at or below another, by this system's rules for
// names: on Linux byte for byte with '/' between names; on Windows ordinal
// without regard to case with '\' (or '/') between names.
#pragma once

#include <string_view>

namespace quarrow::platform {

// True when path is dir itself or lies below it ("/a/bc" is not below
// "/a/b"). A trailing separator on dir does not matter.
bool PathIsAtOrBelow(std::string_view path, std::string_view dir);

}  // namespace quarrow::platform
