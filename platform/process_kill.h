// Ending a process by PID without ever signalling a reused PID.
#pragma once

#include <cstdint>

namespace quarrow::platform {

uint32_t ThisProcessId();

enum class KillStep {
  kNone,    // the process was signalled
  kOpen,    // no handle on the process could be taken (pidfd_open)
  kSignal,  // the handle was taken, the signal was refused
};

struct KillOutcome {
  bool killed = false;
  KillStep failedAt = KillStep::kNone;
  int error = 0;  // errno of the failed step
};

// Takes a pidfd on pid, sends SIGKILL through it and waits up to waitMs
// for the process to end. Running out of time is not a failure: the signal
// cannot be caught, the process is on its way out.
KillOutcome KillProcessAndWait(uint32_t pid, int waitMs);

}  // namespace quarrow::platform
