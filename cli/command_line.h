// The command-line face: options, query or termination, report, exit code.
#pragma once

#include <string>
#include <vector>

namespace quarrow::cli {

// args excludes the program name. Writes to standard output only; returns
// the process exit code.
int RunCommandLineFace(const std::vector<std::string>& args);

}  // namespace quarrow::cli
