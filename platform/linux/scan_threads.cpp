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

// TODO measured
constexpr unsigned kMaxThreads = 8;
constexpr std::size_t kProcessesPerThread = 16;

}  // namespace

unsigned ProcWalkThreads(std::size_t processes) {
  const std::size_t useful = processes / kProcessesPerThread + 1;
  return static_cast<unsigned>(std::clamp<std::size_t>(std::min<std::size_t>(UsableCpus(), useful), 1, kMaxThreads));
}

}  // namespace quarrow::platform
