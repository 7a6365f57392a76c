// Which usage text the command line of this system's build prints: the
// Windows build keeps the original options and the program's .exe name,
// the Linux build adds its own options (--wait, --end-pid) and signals.
#pragma once

#include <string_view>

namespace quarrow::platform {

std::string_view CommandLineUsageText();

}  // namespace quarrow::platform
