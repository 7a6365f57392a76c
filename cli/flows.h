// The actions of the command-line face. Each writes its output and
// returns the process exit code.
#pragma once

#include "cli/options.h"

namespace quarrow::cli {

inline constexpr int kExitNone = 0;
inline constexpr int kExitFound = 1;
inline constexpr int kExitError = 2;
inline constexpr int kExitDenied = 3;
// Ctrl+C ended a wait: the code a shell gives a command that SIGINT ended.
inline constexpr int kExitInterrupted = 130;

int RunQueryFlow(const Options& options);
int RunTerminationFlow(const Options& options);
// --wait: queries until nobody holds the paths (0) or the time-out passes (1).
int RunWaitFlow(const Options& options);
// --end-pid: windows, SIGTERM, and SIGKILL with --force; 0 once ended, else 3.
int RunEndFlow(const Options& options);

}  // namespace quarrow::cli
