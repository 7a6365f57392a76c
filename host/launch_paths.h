// The paths a start of the window brings with it: what a desktop launcher or
// a file manager passes ("quarrow FILE..."), for the page to query at once.
// Pure logic, no OS call.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarrow::host {

// The launch arguments (as JoinCommandLineArguments made them) without a
// leading --gui and without empty arguments; a relative path is taken below
// folder, the current folder of the start that gave it, since the running
// window may have been started elsewhere. Nothing else is folded: ".." and
// links stay for the kernel to follow.
std::vector<std::string> LaunchPaths(std::string_view launchArgs, std::string_view folder);

}  // namespace quarrow::host
