// The command-line face: options, query or termination, report, exit code.
#pragma once

#include <string>
#include <vector>

namespace quarrow::cli {

// args excludes the program name. Writes to standard output; returns the
// process exit code, 2 when that output could not be written (then one line
// goes to standard error, unless the reader of a pipe has gone).
int RunCommandLineFace(const std::vector<std::string>& args);

}  // namespace quarrow::cli
