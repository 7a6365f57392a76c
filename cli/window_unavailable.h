// What the process entry says when the window cannot be opened.
#pragma once

#include <string>

#include "platform/display_env.h"

namespace quarrow::cli {

// One line for standard error: which display is missing or could not be
// reached, and how to use the command line instead.
std::string WindowUnavailableLine(const platform::NamedDisplays& displays);

}  // namespace quarrow::cli
