#include "platform/process_kill.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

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
// is up; interruptions by signals do not shorten the wait.
void WaitForExit(int pidfd, int waitMs) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return;
    pollfd p{pidfd, POLLIN, 0};
    const int r = poll(&p, 1, static_cast<int>(left));
    if (r > 0 || (r < 0 && errno != EINTR)) return;
  }
}

}  // namespace

uint32_t ThisProcessId() { return static_cast<uint32_t>(getpid()); }

KillOutcome KillProcessAndWait(uint32_t pid, int waitMs) {
  KillOutcome outcome;
  // pid_t is signed: a value past INT_MAX would turn negative (a process
  // group or "every process" for kill-like calls). No such PID exists.
  if (pid == 0 || pid > static_cast<uint32_t>(INT_MAX)) {
    outcome.failedAt = KillStep::kOpen;
    outcome.error = ESRCH;
    return outcome;
  }
  const int pidfd = PidfdOpen(static_cast<pid_t>(pid));
  if (pidfd < 0) {
    outcome.failedAt = KillStep::kOpen;
    outcome.error = errno;
    return outcome;
  }
  if (PidfdSendSignal(pidfd, SIGKILL) != 0) {
    outcome.failedAt = KillStep::kSignal;
    outcome.error = errno;
    close(pidfd);
    return outcome;
  }
  WaitForExit(pidfd, waitMs);
  close(pidfd);
  outcome.killed = true;
  return outcome;
}

}  // namespace quarrow::platform
