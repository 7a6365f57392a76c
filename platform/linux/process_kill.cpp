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

int PidfdOpen(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0U)); }

int PidfdSendSignal(int pidfd, int sig) {
  return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0U));
}

// Waits until the pidfd turns readable (the process has ended) or the time
// is up; interruptions by signals do not shorten the wait. 0 when it ended,
// ETIMEDOUT when the time ran out, or the errno of a failed poll.
int WaitForExit(int pidfd, int waitMs) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{pidfd, POLLIN, 0};
    const int r = poll(&p, 1, static_cast<int>(std::max<decltype(left)>(left, 0)));
    if (r > 0) return 0;
    if (r < 0 && errno != EINTR) return errno;
    if (r == 0 && left <= 0) return ETIMEDOUT;
  }
}

}  // namespace

uint32_t ThisProcessId() { return static_cast<uint32_t>(getpid()); }

KillOutcome KillProcessAndWait(uint32_t pid, int waitMs) {
  KillOutcome outcome;
  // pid_t is signed: a value past INT_MAX would turn negative (a process
  // group or "every process" for kill-like calls). No such PID exists.
  if (pid == 0 || pid > static_cast<uint32_t>(INT_MAX)) {
    outcome.result = KillResult::kOpenFailed;
    outcome.error = ESRCH;
    return outcome;
  }
  const int pidfd = PidfdOpen(static_cast<pid_t>(pid));
  if (pidfd < 0) {
    outcome.result = KillResult::kOpenFailed;
    outcome.error = errno;
    return outcome;
  }
  if (PidfdSendSignal(pidfd, SIGKILL) != 0) {
    const int error = errno;
    close(pidfd);
    // ESRCH: the process ended (and was reaped) between the two calls.
    if (error == ESRCH) {
      outcome.result = KillResult::kExited;
    } else {
      outcome.error = error;
    }
    return outcome;
  }
  const int waited = WaitForExit(pidfd, waitMs);
  close(pidfd);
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
