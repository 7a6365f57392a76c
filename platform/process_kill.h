// Ending a process by PID without ever signalling a reused PID.
#pragma once

#include <cstdint>
#include <memory>

#include "base/owned_fd.h"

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

enum class ProcessSignal {
  kProbe,      // delivers nothing; only checks the right to signal
  kTerminate,  // SIGTERM: the process may clean up, or ignore it
  kKill,       // SIGKILL
};

// A handle on one process (a pidfd), for acting on it in several steps:
// whatever happens to the PID meanwhile, every signal and wait reaches the
// process the handle was taken on.
class ProcessHandle {
 public:
  // 0, or the errno of taking the handle (ESRCH for a PID no process has).
  int Open(uint32_t pid);
  // 0 when delivered (or, for kProbe, allowed), else the errno; ESRCH
  // means the process has ended and been reaped.
  int Send(ProcessSignal signal) const;
  // Waits up to waitMs (0: only looks) for the process to end; signals
  // caught meanwhile do not shorten the wait. 0 once it has ended,
  // ETIMEDOUT when it is still running, or the errno of a failed wait.
  int WaitForExit(int waitMs) const;

 private:
#ifdef _WIN32
  struct HandleCloser {
    void operator()(void* handle) const;
  };
  std::unique_ptr<void, HandleCloser> process_;  // a process HANDLE
#else
  OwnedFd pidfd_;
#endif
};

}  // namespace quarrow::platform
