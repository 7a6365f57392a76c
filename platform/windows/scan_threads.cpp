#include "platform/scan_threads.h"

#include <algorithm>
#include <thread>

namespace quarrow::platform {

// One thread per CPU up to eight, and no more than one per 16 processes:
// a thread's start costs more than the share of a small table it takes.
unsigned ProcWalkThreads(std::size_t processes) {
  const unsigned cpus = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  const std::size_t useful = processes / 16 + 1;
  return static_cast<unsigned>(std::clamp<std::size_t>(std::min<std::size_t>(cpus, useful), 1, 8));
}

}  // namespace quarrow::platform
