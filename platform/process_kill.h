// Ending a process by PID without ever signalling a reused PID.
#pragma once

#include <cstdint>

namespace quarrow::platform {

uint32_t ThisProcessId();

enum class KillResult {
  kExited,        // the process has ended (an unreaped zombie counts: it holds nothing)
  kStillRunning,  // SIGKILL was delivered, but the process was still there when the wait ran out
  kOpenFailed,    // no handle on the process could be taken (pidfd_open)
  kFailed,        // the handle was taken, but the signal was refused or the wait could not be made
};

struct KillOutcome {
  KillResult result = KillResult::kFailed;
  int error = 0;  // errno of the failed step
};

// Takes a pidfd on pid, sends SIGKILL through it and waits up to waitMs for
// the process to end. SIGKILL cannot be caught, yet a process can outlive
// it: one held by the cgroup v1 freezer or blocked in an uninterruptible
// wait (a request to a FUSE server that stopped answering) only dies once
// it is thawed or the wait ends.
KillOutcome KillProcessAndWait(uint32_t pid, int waitMs);

}  // namespace quarrow::platform
