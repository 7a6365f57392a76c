// Pure path text routines of the resolver: trimming the user's input and
// making a relative path absolute without touching the file system.
#pragma once

#include <string>
#include <string_view>

namespace quarrow {

// Drops tabs, line feeds, carriage returns and blanks at both ends, then
// one pair of double quotes around what is left (a lone quote stays).
std::string_view TrimQueryInput(std::string_view input);

// path put after cwd when it is relative; nothing is folded: "..", "."
// and symbolic links are left for the kernel to resolve in its own order
// (".." after a symbolic link leads up from where the link points).
std::string JoinToDirectory(std::string_view cwd, std::string_view path);

}  // namespace quarrow
