// Pure path text routines of the resolver: trimming the user's input and
// building an absolute path without touching the file system.
#pragma once

#include <string>
#include <string_view>

namespace quarrow {

// Drops tabs, line feeds, carriage returns and blanks at both ends, then
// one pair of double quotes around what is left (a lone quote stays).
std::string_view TrimQueryInput(std::string_view input);

// path made absolute against cwd (used only when path is relative), with
// empty and "." components dropped and ".." folded; ".." at the root
// stays at the root. The result always starts with '/'.
std::string LexicalAbsolutePath(std::string_view cwd, std::string_view path);

}  // namespace quarrow
