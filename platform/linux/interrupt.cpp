/*
 * Turns SIGINT into flags and a byte in a pipe while an InterruptWatch is active. The handler
 * reaches its state through file-level atomics, so watches share it and one should exist at a
 * time. The flag is stored before the byte is written, so a sleeper woken by the pipe finds it
 * set.
 */
#include "platform/interrupt.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace quarrow::platform {

namespace {

// What the handler touches: lock-free atomics and one write(2), all safe
// in a signal handler.
std::atomic<bool> interruptSeen{false};
std::atomic<int> wakeFd{-1};
std::atomic<std::atomic<int32_t>*> cancelTarget{nullptr};
struct sigaction previousAction {};

void OnInterrupt(int) {
  const int savedErrno = errno;
  interruptSeen.store(true);
  if (std::atomic<int32_t>* flag = cancelTarget.load(); flag != nullptr) flag->store(1);
  const int fd = wakeFd.load();
  if (fd >= 0) {
    const char byte = 1;
    (void)!write(fd, &byte, 1);  // a full pipe already wakes the sleeper
  }
  // The interrupted code may be about to read errno, which write can change.
  errno = savedErrno;
}

}  // namespace

InterruptWatch::InterruptWatch(std::atomic<int32_t>* cancelFlag) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
  wakeRead_.reset(ends[0]);
  wakeWrite_.reset(ends[1]);
  interruptSeen.store(false);
  cancelTarget.store(cancelFlag);
  // Flag, target and pipe are ready before the handler is installed, so even the first signal
  // finds them.
  wakeFd.store(wakeWrite_.get());
  struct sigaction action {};
  action.sa_handler = &OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  active_ = sigaction(SIGINT, &action, &previousAction) == 0;
  if (!active_) {
    wakeFd.store(-1);
    cancelTarget.store(nullptr);
  }
}

InterruptWatch::~InterruptWatch() {
  if (!active_) return;
  sigaction(SIGINT, &previousAction, nullptr);
  wakeFd.store(-1);
  cancelTarget.store(nullptr);
}

bool InterruptWatch::interrupted() const { return interruptSeen.load(); }

bool InterruptWatch::SleepUnlessInterrupted(int ms) const {
  using Clock = std::chrono::steady_clock;
  // A negative ms counts as 0 and returns at once.
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(ms, 0));
  while (!interrupted()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{wakeRead_.get(), POLLIN, 0};
    // Without a pipe poll watches nothing and is a plain timed sleep, which a signal still ends
    // with EINTR.
    const int r = poll(&p, wakeRead_.valid() ? 1 : 0, static_cast<int>(left));
    if (r > 0) {
      char drain[64];
      // The read end is non-blocking, so this stops once the pipe is empty.
      while (read(wakeRead_.get(), drain, sizeof drain) > 0) {
      }
    } else if (r < 0 && errno != EINTR) {
      break;
    }
  }
  return interrupted();
}

}  // namespace quarrow::platform
