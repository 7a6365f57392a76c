// Starting the graphical face from the process entry.
#pragma once

#include <string>

namespace quarrow::cli {

// Runs the window with launchArgs (the launch arguments as one quoted
// text); returns the process exit code, or quarrow::host::kHostNoDisplay
// when the toolkit could not open a display.
int RunGraphicalFace(const std::string& launchArgs);

}  // namespace quarrow::cli
