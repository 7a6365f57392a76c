// The two actions of the command-line face. Each writes its output and
// returns the process exit code.
#pragma once

#include "cli/options.h"

namespace quarrow::cli {

inline constexpr int kExitNone = 0;
inline constexpr int kExitFound = 1;
inline constexpr int kExitError = 2;
inline constexpr int kExitDenied = 3;

int RunQueryFlow(const Options& options);
int RunTerminationFlow(const Options& options);

}  // namespace quarrow::cli
