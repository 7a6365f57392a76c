#include "platform/scan_threads.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>

namespace quarrow::platform {

namespace {

// The CPUs this process may run on (its affinity mask, which a container
// or taskset narrows), else the online ones.
unsigned UsableCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1u;
}

// Almost all of a walk is the kernel making and resolving /proc/PID/fd
// entries; every thread does that for processes of its own, but the
// entries of one /proc share locks, so threads help less the more there
// are. Measured on 8 cores (bench/thread_scaling.py; medians, ms):
//
//   200 x 200, idle machine, usage index:  1: 116  2: 60  4: 35  6: 26  8: 21
//     (12 or 16 threads no better than 8)
//   200 x 200, load 18, statx floor:       1: 197  2: 90  4: 73  6: 78  8: 70  12: 80  16: 111
//   1000 x 2000, load 27, statx floor:     1: 15096  2: 12609  4: 10416  6: 9951  8: 9653
//
// So: one thread per usable CPU (a thread that waits for a CPU only adds
// contention: 16 threads on 8 cores lost), four to eight threads gain
// little over four but never lose, and more than eight were never
// measured to gain. A thread also needs enough processes to be worth
// starting: below 16 processes per thread its start costs more than the
// share of the walk it takes.
constexpr unsigned kMaxThreads = 8;
constexpr std::size_t kProcessesPerThread = 16;

}  // namespace

unsigned ProcWalkThreads(std::size_t processes) {
  const std::size_t useful = processes / kProcessesPerThread + 1;
  return static_cast<unsigned>(std::clamp<std::size_t>(std::min<std::size_t>(UsableCpus(), useful), 1, kMaxThreads));
}

}  // namespace quarrow::platform
