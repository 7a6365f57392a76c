// How this system spells paths: what makes a path full, how names are
// separated, and the one normal form every target path is kept in.
#pragma once

#include <string>
#include <string_view>

namespace quarrow::platform {

// True when the system reads path without the current directory (on
// Windows every spelling is handed to the system whole, which joins it to
// the current directory of the right drive itself).
bool IsFullPath(std::string_view path);

// The last name of path (after the last separator), or path itself.
std::string_view FileNamePart(std::string_view path);

// The normal form of a full path: repeated and trailing separators
// dropped (the root keeps its own); on Windows also the long-path prefix
// dropped, '/' written as '\' and a bare drive letter made its root.
std::string NormalizePathText(std::string_view path);

}  // namespace quarrow::platform
