/*
 * Ends a process through a pidfd and waits for it to go. Open ties the handle to one process, so
 * Send and WaitForExit cannot hit a later process that reuses the PID; both answer EBADF before a
 * successful Open. These calls return 0 or an errno value, which KillProcessAndWait turns into an
 * outcome.
 */
#include "platform/process_kill.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>

namespace quarrow::platform {

namespace {

int SignalNumber(ProcessSignal signal) {
  switch (signal) {
    case ProcessSignal::kProbe:
      return 0;
    case ProcessSignal::kTerminate:
      return SIGTERM;
    case ProcessSignal::kKill:
      break;
  }
  return SIGKILL;
}

}  // namespace

uint32_t ThisProcessId() { return static_cast<uint32_t>(getpid()); }

int ProcessHandle::Open(uint32_t pid) {
  // Dropped first, so a failed Open leaves the handle empty rather than on the earlier process.
  pidfd_.reset();
  // pid_t is signed: a value past INT_MAX would turn negative (a process
  // group or "every process" for kill-like calls). No such PID exists.
  if (pid == 0 || pid > static_cast<uint32_t>(INT_MAX)) return ESRCH;
  const int fd = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0U));
  if (fd < 0) return errno;
  pidfd_.reset(fd);
  return 0;
}

int ProcessHandle::Send(ProcessSignal signal) const {
  if (!pidfd_.valid()) return EBADF;
  if (syscall(SYS_pidfd_send_signal, pidfd_.get(), SignalNumber(signal), nullptr, 0U) == 0) return 0;
  return errno;
}

// The pidfd turns readable once the process has ended.
int ProcessHandle::WaitForExit(int waitMs) const {
  if (!pidfd_.valid()) return EBADF;
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(waitMs, 0));
  for (;;) {
    // Measured anew each round, so a signal does not lengthen the wait: with waitMs 50 and an
    // interruption after 20 ms, the next poll gets at most 30. At 0 or below, poll still looks
    // once without blocking before ETIMEDOUT.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{pidfd_.get(), POLLIN, 0};
    const int r = poll(&p, 1, static_cast<int>(std::max<decltype(left)>(left, 0)));
    if (r > 0) return 0;
    if (r < 0 && errno != EINTR) return errno;
    if (r == 0 && left <= 0) return ETIMEDOUT;
  }
}

KillOutcome KillProcessAndWait(uint32_t pid, int waitMs) {
  KillOutcome outcome;
  ProcessHandle process;
  if (const int error = process.Open(pid); error != 0) {
    outcome.result = KillResult::kOpenFailed;
    outcome.error = error;
    return outcome;
  }
  if (const int error = process.Send(ProcessSignal::kKill); error != 0) {
    // ESRCH: the process ended (and was reaped) between the two calls.
    if (error == ESRCH) {
      outcome.result = KillResult::kExited;
    } else {
      // The result keeps its initial value here; error carries the reason, such as EPERM.
      outcome.error = error;
    }
    return outcome;
  }
  const int waited = process.WaitForExit(waitMs);
  if (waited == 0) {
    outcome.result = KillResult::kExited;
  } else if (waited == ETIMEDOUT) {
    outcome.result = KillResult::kStillRunning;
  } else {
    outcome.error = waited;
  }
  return outcome;
}

}  // namespace quarrow::platform
