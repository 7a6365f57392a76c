// Ctrl+C (SIGINT) as a value, for a command line run that waits for
// something: the run stops its work, lets its helpers go and exits through
// its own exit path instead of being torn down mid-way.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/owned_fd.h"

namespace quarrow::platform {

// While one lives (one at a time in a process), SIGINT no longer ends the
// process: it marks the watch interrupted, raises *cancelFlag to 1 (when
// given, so a running query stops) and wakes SleepUnlessInterrupted. The
// previous disposition comes back with the destructor.
class InterruptWatch {
 public:
  explicit InterruptWatch(std::atomic<int32_t>* cancelFlag = nullptr);
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

  // False when SIGINT could not be taken over (it then ends the process as before).
  bool active() const { return active_; }
  bool interrupted() const;
  // Sleeps up to ms without spinning; true as soon as SIGINT has come.
  bool SleepUnlessInterrupted(int ms) const;

 private:
  OwnedFd wakeRead_;
  OwnedFd wakeWrite_;
  bool active_ = false;
};

}  // namespace quarrow::platform
