// What the process entry runs when no command-line option was given.
#pragma once

#include <string>
#include <vector>

namespace quarrow::cli {

// Opens the window with args (the launch paths), or says in one line on
// standard error why it cannot; returns the process exit code.
int RunWindowFace(const std::vector<std::string>& args);

}  // namespace quarrow::cli
