// Temporary placeholder until the command-line face lands.
#include "cli/command_line.h"

namespace quarrow::cli {

int RunCommandLineFace(const std::vector<std::string>&) { return 2; }

}  // namespace quarrow::cli
